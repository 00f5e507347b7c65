local parts = {}
local t = "bcdefg"
for i = 1, 60000 do parts[#parts + 1] = "a" .. t end
local s = table.concat(parts)
print("result = " .. #s)
print("marker = " .. s:find("gab", 1, true))
