local n = 1000
local due, customer, paid, payer, settled = {}, {}, {}, {}, {}
for j = 0, n - 1 do
  due[j + 1] = j * 7919 % 5000 + 100
  customer[j + 1] = j * 13 % 37
  paid[j + 1] = j * 104729 % 5000 + 100
  payer[j + 1] = j * 17 % 37
  settled[j + 1] = false
end
local matched, exact, partial, skipped, checksum = 0, 0, 0, 0, 0
for i = 1, n do
  local strict = (i - 1) % 4 ~= 0
  local tolerance = (i - 1) % 3 * 5
  local amount, who = paid[i], payer[i]
  local best, bestDiff = nil, 1000000
  for j = 1, n do
    local diff = math.abs(due[j] - amount)
    if not settled[j] and (customer[j] == who or not strict) and diff <= tolerance then
      if diff < bestDiff then
        best = j
        bestDiff = diff
      end
    elseif due[j] > amount and customer[j] == who and ((j - 1) % 2 == 0 or tolerance > 0) then
      partial = partial + 1
    else
      skipped = skipped + 1
    end
  end
  if best then
    settled[best] = true
    matched = matched + 1
    if bestDiff == 0 then exact = exact + 1 end
    checksum = (checksum * 7 + best - 1) % 1000003
  end
end
print("matched = " .. matched)
print("exact = " .. exact)
print("partial = " .. partial)
print("skipped = " .. skipped)
print("checksum = " .. checksum)
