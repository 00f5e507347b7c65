local counts, lastDigit = {}, {}
for h = 1, 20 do counts[h] = 0 end
for d = 1, 10 do lastDigit[d] = 0 end
local outliers = 0
local seed = 5
for i = 1, 1000000 do
  seed = (seed * 75 + 74) % 65537
  local v = seed % 1000 + seed // 1000 * 3
  local h = v // 60 + 1
  counts[h] = counts[h] + 1
  local d = v % 10 + 1
  lastDigit[d] = lastDigit[d] + 1
  if v > 1150 then outliers = outliers + 1 end
end
local mode = 1
for h = 2, 20 do
  if counts[h] > counts[mode] then mode = h end
end
print("counts = [" .. table.concat(counts, ", ") .. "]")
print("lastDigit = [" .. table.concat(lastDigit, ", ") .. "]")
print("outliers = " .. outliers)
print("mode = " .. mode - 1)
