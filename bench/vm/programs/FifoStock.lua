-- per item a queue of lots, oldest first, at most 32 open
local n = 50
local lotQty, lotCost, first, count = {}, {}, {}, {}
for item = 0, n - 1 do
  first[item], count[item] = 0, 0
end
for slot = 0, n * 32 - 1 do
  lotQty[slot], lotCost[slot] = 0, 0.0
end
local receipts, issues, shortages, merged = 0, 0, 0, 0
local costOfSales = 0.0
local seed = 17
for i = 1, 600000 do
  seed = (seed * 75 + 74) % 65537
  local item = seed % n
  if seed // n % 5 < 2 then
    local qty = seed % 40 + 1
    -- a receipt: a new lot, or added to the newest one when the queue is full
    local cost = 2.0 + item * 0.35 + seed % 13 * 0.05
    if count[item] == 32 then
      local last = item * 32 + (first[item] + count[item] - 1) % 32
      lotCost[last] = (lotCost[last] * lotQty[last] + cost * qty) / (lotQty[last] + qty)
      lotQty[last] = lotQty[last] + qty
      merged = merged + 1
    else
      local slot = item * 32 + (first[item] + count[item]) % 32
      lotQty[slot] = qty
      lotCost[slot] = cost
      count[item] = count[item] + 1
    end
    receipts = receipts + 1
  else
    -- an issue: taken from the oldest lots first
    local need = seed // n % 25 + 1
    while need > 0 and count[item] > 0 do
      local slot = item * 32 + first[item]
      local take = math.min(need, lotQty[slot])
      costOfSales = costOfSales + take * lotCost[slot]
      lotQty[slot] = lotQty[slot] - take
      need = need - take
      if lotQty[slot] == 0 then
        first[item] = (first[item] + 1) % 32
        count[item] = count[item] - 1
      end
    end
    if need > 0 then shortages = shortages + 1 end
    issues = issues + 1
  end
end
-- closing stock at the cost of each lot
local openLots, unitsOnHand, closingValue = 0, 0, 0.0
for item = 0, n - 1 do
  local k = 0
  while k < count[item] do
    local slot = item * 32 + (first[item] + k) % 32
    if lotQty[slot] > 0 or lotCost[slot] > 0.0 then
      closingValue = closingValue + lotQty[slot] * lotCost[slot]
      unitsOnHand = unitsOnHand + lotQty[slot]
    end
    k = k + 1
  end
  openLots = openLots + count[item]
end
local function g(x) return string.format("%.15g", x) end
print("receipts = " .. receipts)
print("issues = " .. issues)
print("shortages = " .. shortages)
print("merged = " .. merged)
print("openLots = " .. openLots)
print("unitsOnHand = " .. unitsOnHand)
print("costOfSales = " .. g(costOfSales))
print("closingValue = " .. g(closingValue))
