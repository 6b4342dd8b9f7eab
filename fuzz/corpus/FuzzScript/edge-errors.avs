/* block comment
   over lines */
a = MidStr("text", 2, 99) + LeftStr("x", -1) \
    + "joined"
try { z = 1 / 0 } catch (e) { z = StrLen(e) }
function Rec(int n) { return n <= 0 ? Blackness : Rec(n - 1) }
return Rec(5) + Rec(3)
