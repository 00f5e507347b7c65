-- amounts of 40 accounts over 12 months: amount[account][month]
local accounts, months = 40, 12
local amount = {}
for a = 1, accounts do amount[a] = {} end
local monthTotal, rowTotal = {}, {}
local grand, mean, variance, sum, q4 = 0.0, 0.0, 0.0, 0.0, 0.0
for round = 0, 2999 do
  for a = 1, accounts do
    local row = amount[a]
    for m = 1, months do
      row[m] = ((a - 1) * 31 + (m - 1) * 17 + round) % 97 * 12.5 - 300.0 + (m - 1) * 0.75
    end
  end
  for m = 1, months do monthTotal[m] = 0.0 end
  sum, q4 = 0.0, 0.0
  for a = 1, accounts do
    local row, total = amount[a], 0.0
    for m = 1, months do
      local v = row[m]
      total = total + v
      monthTotal[m] = monthTotal[m] + v
      if m >= 10 then q4 = q4 + v end
    end
    rowTotal[a] = total
    sum = sum + total
  end
  mean = sum / (accounts * months)
  local squares = 0.0
  for a = 1, accounts do
    local row = amount[a]
    for m = 1, months do
      local d = row[m] - mean
      squares = squares + d * d
    end
  end
  variance = squares / (accounts * months - 1)
  grand = grand + sum
end
local bestMonth = 1
for m = 2, months do
  if monthTotal[m] > monthTotal[bestMonth] then bestMonth = m end
end
local largestAccount = 1
for a = 2, accounts do
  if rowTotal[a] > rowTotal[largestAccount] then largestAccount = a end
end
print(string.format("grand = %.15g", grand))
print(string.format("mean = %.15g", mean))
print(string.format("variance = %.15g", variance))
print(string.format("q4Share = %.15g", q4 / sum))
print("bestMonth = " .. bestMonth - 1)
print(string.format("bestMonthTotal = %.15g", monthTotal[bestMonth]))
print("largestAccount = " .. largestAccount - 1)
print(string.format("largestRow = %.15g", rowTotal[largestAccount]))
