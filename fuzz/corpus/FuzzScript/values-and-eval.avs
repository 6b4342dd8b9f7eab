global n = 3
function Twice(int x) { return x * 2 }
s = "abc" + String(Twice(n)) + LCase("DEF")
b = StrLen(s) > 4 && FindStr(s, "6") == 4 || !true
x = Eval("""
y = Round(1.5) + Int(-2.7) + Value(" 16") % 5
y""")
c = BlankClip(length=Default(x, 10) + 1, width=320, height=240, color=$FF8000, stereo=true)
c = b ? c.FlipVertical() : c
return IsClip(c) && HasAudio(c) && Width(c) == 320 ? AudioDub(c, c).ResampleAudio(22050) : c.FlipVertical
