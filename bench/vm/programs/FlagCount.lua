local both, either, clean = 0, 0, 0
local paid, overdue, disputed = {}, {}, {}
for round = 0, 39 do
  for i = 1, 5000 do
    local k = i - 1
    paid[i] = (k + round) % 3 == 0
    overdue[i] = (k * 7 + round) % 5 < 2
    disputed[i] = k % 11 == round % 11
  end
  for i = 1, 5000 do
    if paid[i] and overdue[i] then both = both + 1 end
    if paid[i] or disputed[i] then either = either + 1 end
    if not paid[i] and not overdue[i] and not disputed[i] then clean = clean + 1 end
  end
end
print("both = " .. both)
print("either = " .. either)
print("clean = " .. clean)
