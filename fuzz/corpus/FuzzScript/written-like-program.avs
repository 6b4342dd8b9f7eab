SetMemoryMax(256)
SetWorkingDir("Plugins\")
import("DPF.pat")
LoadPlugin("ffms2.dll")
LoadPlugin("VSFilter.dll")
function Downmix(clip A)
{fl = GetChannel(A, 1)
fr = GetChannel(A, 2)
fc = GetChannel(A, 3)
l = MixAudio(fl, fc, 0.5858, 0.4142)
r = MixAudio(fr, fc, 0.5858, 0.4142)
return mergechannels(L,R).Amplify(2)}
try {
clip = Blackness(length=250, width=720, height=576, pixel_type="YV12", fps=25, audio_rate=48000, channels=3)
clip = Downmix(clip)
clip = clip.Crop(8, 0, -8, 0).AddBorders(8, 0, 8, 0, $000000)
clip = clip.LanczosResize(640, 360).ChangeFPS(30000, 1001).ConvertToYV12()
clip = Trim(clip, 10, -100) ++ Trim(clip, 120, 0)
clip = clip.Subtitle("Title", 8, 18, 0, 50, "Arial", 24, $FFFF00, $000000).DisplayRatio("16:9")
} catch (err) {
clip = Blackness(length=25).Subtitle(err)
}
return clip
