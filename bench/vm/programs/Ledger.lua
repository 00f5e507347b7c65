local account, amount = {}, {}
for i = 0, 19999 do
  account[i + 1] = i * 17 % 50 + 1
  amount[i + 1] = (i * 37 % 1000 - 500) * 0.25
end
local debits, credits = 0.0, 0.0
local balance, entries = {}, {}
for round = 1, 25 do
  for a = 1, 50 do
    balance[a] = 0.0
    entries[a] = 0
  end
  for i = 1, 20000 do
    local a, x = account[i], amount[i]
    balance[a] = balance[a] + x
    entries[a] = entries[a] + 1
    if x < 0.0 then
      credits = credits - x
    else
      debits = debits + x
    end
  end
end
local largest, busiest = 0.0, 0
for a = 1, 50 do
  if balance[a] > largest then
    largest = balance[a]
    busiest = a - 1
  end
end
print(string.format("debits = %.15g", debits))
print(string.format("credits = %.15g", credits))
print(string.format("largest = %.15g", largest))
print("busiest = " .. busiest)
