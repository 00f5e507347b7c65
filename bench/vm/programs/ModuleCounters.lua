local count, total, highest, lowest, overLimit = 0, 0, 0, 1000, 0
local function record(value)
  count = count + 1
  total = (total + value) % 1000000
  if value > highest then highest = value end
  if value < lowest then lowest = value end
  if value > 900 then overLimit = overLimit + 1 end
  return count
end
for i = 0, 999999 do record(i * 7 % 1000 + i % 3) end
print("count = " .. count)
print("total = " .. total)
print("highest = " .. highest)
print("lowest = " .. lowest)
print("overLimit = " .. overLimit)
