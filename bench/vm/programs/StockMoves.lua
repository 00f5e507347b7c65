local onHand, cost, reorder = {}, {}, {}
for i = 0, 1999 do
  onHand[i] = i % 50
  cost[i] = 100 + i * 37 % 900
  reorder[i] = 5 + i % 20
end
local receipts, issues, transfers, shortages, corrections = 0, 0, 0, 0, 0
local seed = 11
-- a million stock moves: 0 receipt, 1 issue, 2 transfer, 3 count correction
for m = 1, 1000000 do
  seed = (seed * 1103 + 12345) % 1048573
  local kind = seed % 4
  local item = seed // 4 % 2000
  local qty = seed // 8000 % 25 + 1
  if kind == 0 then
    onHand[item] = onHand[item] + qty
    receipts = receipts + 1
  elseif kind == 1 then
    if onHand[item] >= qty then
      onHand[item] = onHand[item] - qty
      issues = issues + 1
    else
      shortages = shortages + 1
    end
  elseif kind == 2 then
    local other = (item + qty * 7) % 2000
    if onHand[item] >= qty and other ~= item then
      onHand[item] = onHand[item] - qty
      onHand[other] = onHand[other] + qty
      transfers = transfers + 1
    end
  else
    if onHand[item] > 0 then
      onHand[item] = onHand[item] - 1
      corrections = corrections + 1
    end
  end
end
local stockValue, lowItems, maxOnHand = 0, 0, 0
for i = 0, 1999 do
  stockValue = (stockValue + onHand[i] * cost[i]) % 1000000007
  if onHand[i] < reorder[i] then lowItems = lowItems + 1 end
  if onHand[i] > maxOnHand then maxOnHand = onHand[i] end
end
print("receipts = " .. receipts)
print("issues = " .. issues)
print("transfers = " .. transfers)
print("shortages = " .. shortages)
print("corrections = " .. corrections)
print("stockValue = " .. stockValue)
print("lowItems = " .. lowItems)
print("maxOnHand = " .. maxOnHand)
