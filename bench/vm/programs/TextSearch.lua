local parts = {}
for i = 0, 399 do parts[#parts + 1] = "item" .. (i * 37 % 1000) .. ";" end
local catalogue = table.concat(parts)
local found, positions, upper = 0, 0, 0
for i = 0, 29999 do
  local name = "item" .. (i % 1200) .. ";"
  local at = catalogue:find(name, 1, true)
  if at then
    found = found + 1
    positions = (positions + at) % 1000000
    local part = catalogue:sub(at, at + #name - 2)
    local code = part:upper()
    if code:sub(1, 4) == "ITEM" then upper = upper + 1 end
  end
end
print("found = " .. found)
print("positions = " .. positions)
print("upper = " .. upper)
