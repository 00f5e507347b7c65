local function next1(a) return a + 1 end
local function mix(a, b) return a * 3 + b end
local function clamp(v, low, high)
  if v < low then return low end
  if v > high then return high end
  return v
end
local s = 0
for i = 0, 1999999 do
  s = clamp(mix(s, next1(i)) & 65535, 100, 60000)
end
io.write("result = ", s, "\n")
