# DPF.pat: display-ratio helpers for the scripts Clivora writes.
#
# DisplayRatio(clip, ratio) gives the clip the display shape ratio (width / height as shown):
# a number (1.778) or a ratio text ("16:9", "4/3", "1.778").

function RatioValue(string t)
{
    colon = FindStr(t, ":")
    slash = FindStr(t, "/")
    cut = colon > 0 ? colon : slash
    return cut > 0 ? Value(LeftStr(t, cut - 1)) / Value(MidStr(t, cut + 1)) : Value(t)
}

function DisplayRatio(clip c, val ratio)
{
    r = IsString(ratio) ? RatioValue(ratio) : Float(ratio)
    return c.AssumeDisplayRatio(r)
}
