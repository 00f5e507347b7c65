local found, missing, expenseHits, longest, checksum = 0, 0, 0, 0, 0
local function accountCode(group, number)
  local n = tostring(number)
  while #n < 4 do n = "0" .. n end
  return tostring(group) .. "-" .. n
end
local codes, names = {}, {}
for i = 0, 299 do
  local group = 1 + i % 9
  codes[i] = accountCode(group, i * 13 % 1000)
  if group >= 6 then names[i] = "expense " .. i else names[i] = "account " .. i end
end
local seed = 5
for i = 0, 19999 do
  seed = (seed * 75 + 74) % 65537
  local idx = seed % 330
  local wanted = accountCode(1 + idx % 9, idx * 13 % 1000 + idx // 300)
  local k = 300
  for j = 0, 299 do
    if codes[j] == wanted then k = j break end
  end
  if k < 300 then
    found = found + 1
    if string.find(names[k], "expense", 1, true) == 1 then expenseHits = expenseHits + 1 end
    if #names[k] > longest then longest = #names[k] end
    checksum = (checksum * 31 + k) % 1000003
  else
    missing = missing + 1
  end
end
print("found = " .. found)
print("missing = " .. missing)
print("expenseHits = " .. expenseHits)
print("longest = " .. longest)
print("checksum = " .. checksum)
