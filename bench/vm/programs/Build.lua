local parts = {}
for i = 0, 299999 do
  parts[#parts + 1] = (i & 7) .. ","
end
local s = table.concat(parts)
io.write("result = ", #s + (s:find("7,0", 1, true) or 0), "\n")
