local postings, negativeCells, bestMonth = 0, 0, 0
local bestMonthTotal, grandTotal, largestClosing, largestClosingAccount = 0.0, 0.0, 0.0, 0

-- Closes a month: its total joins the grand total and may be the best month so far.
local function closeMonth(year, month, total)
  grandTotal = grandTotal + total
  if total > bestMonthTotal then
    bestMonthTotal = total
    bestMonth = year * 100 + month
  end
  return month
end

-- one row a month, one column an account: cell[m][a]
local accounts = 50
local seed = 23
for year = 2021, 2028 do
  local cell, running = {}, {}
  for m = 1, 12 do
    cell[m], running[m] = {}, {}
    for a = 1, accounts do cell[m][a] = 0.0 end
  end
  for i = 1, 100000 do
    seed = (seed * 75 + 74) % 65537
    local m = seed % 12 + 1
    local a = seed // 12 % accounts + 1
    local cents = seed * 3 % 90000 + 50
    -- accounts 30 and above are expenses; the bank accounts 0-9 pay out too
    if a > 30 then cents = -cents end
    if a <= 10 and seed % 3 == 0 then cents = -2 * cents end
    cell[m][a] = cell[m][a] + cents / 100.0
    postings = postings + 1
  end
  -- running totals of each account through the year
  for a = 1, accounts do
    local ytd = 0.0
    for m = 1, 12 do
      ytd = ytd + cell[m][a]
      running[m][a] = ytd
      if ytd < 0.0 and a <= 30 then negativeCells = negativeCells + 1 end
    end
    if running[12][a] > largestClosing then
      largestClosing = running[12][a]
      largestClosingAccount = a - 1
    end
  end
  for m = 1, 12 do
    local total = 0.0
    for a = 1, accounts do total = total + cell[m][a] end
    closeMonth(year, m, total)
  end
end
local function g(x) return string.format("%.15g", x) end
print("postings = " .. postings)
print("negativeCells = " .. negativeCells)
print("bestMonth = " .. bestMonth)
print("bestMonthTotal = " .. g(bestMonthTotal))
print("grandTotal = " .. g(grandTotal))
print("largestClosing = " .. g(largestClosing))
print("largestClosingAccount = " .. largestClosingAccount)
