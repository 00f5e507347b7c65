local qty, avgCost = {}, {}
for i = 0, 399 do qty[i] = 0.0; avgCost[i] = 0.0 end
local stockValue, costOfSales, shortages, receipts, issues = 0.0, 0.0, 0, 0, 0
local seed = 41
for t = 0, 399999 do
  seed = (seed * 75 + 74) % 65537
  local item = seed % 400
  local amount = seed % 37 + 1
  if seed // 7 % 5 < 2 then
    local price = 2.5 + item * 0.75 + (seed % 11) * 0.05
    local value = qty[item] * avgCost[item] + amount * price
    qty[item] = qty[item] + amount
    avgCost[item] = value / qty[item]
    receipts = receipts + 1
  elseif qty[item] >= amount then
    qty[item] = qty[item] - amount
    costOfSales = costOfSales + amount * avgCost[item]
    issues = issues + 1
  else
    shortages = shortages + 1
  end
end
for item = 0, 399 do stockValue = stockValue + qty[item] * avgCost[item] end
local function g(x) return string.format("%.15g", x) end
print("stockValue = " .. g(stockValue))
print("costOfSales = " .. g(costOfSales))
print("shortages = " .. shortages)
print("receipts = " .. receipts)
print("issues = " .. issues)
