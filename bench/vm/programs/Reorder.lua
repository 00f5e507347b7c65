-- 2000 stock items: code, on hand, on order, minimum, price; some blocked
local code, onHand, onOrder, minimum, price, blocked = {}, {}, {}, {}, {}, {}
local n, seed = 2000, 5
for i = 1, n do
  seed = (seed * 75 + 74) % 65537
  code[i] = 1000 + (i - 1) * 3
  onHand[i] = seed % 200 - 20
  onOrder[i] = 0
  minimum[i] = seed % 50 + 10
  price[i] = (seed % 4000 + 100) / 100.0
  blocked[i] = seed % 13 == 0
end
local orders, urgent, lookups, missing, orderValue = 0, 0, 0, 0, 0.0
for day = 0, 39 do
  -- issues from stock, looked up by code
  for _ = 1, 300 do
    seed = (seed * 75 + 74) % 65537
    local wanted = 1000 + seed % 6100
    local qty = seed % 15 + 1
    local i, found = 1, false
    while i <= n and not found do
      if code[i] == wanted then found = true else i = i + 1 end
    end
    lookups = lookups + 1
    if found and not blocked[i] then
      onHand[i] = onHand[i] - qty
    else
      missing = missing + 1
    end
  end
  -- the reorder run
  for i = 1, n do
    if onHand[i] + onOrder[i] < minimum[i] and not blocked[i] or onHand[i] < 0 and onOrder[i] == 0 then
      local qty = minimum[i] * 2 - onHand[i] - onOrder[i]
      onOrder[i] = onOrder[i] + qty
      orderValue = orderValue + qty * price[i]
      orders = orders + 1
      if onHand[i] <= 0 or price[i] > 35.0 and onHand[i] < minimum[i] // 2 then urgent = urgent + 1 end
    end
    -- deliveries: what was ordered arrives after the run
    if onOrder[i] > 0 and (day + i - 1) % 3 == 0 then
      onHand[i] = onHand[i] + onOrder[i]
      onOrder[i] = 0
    end
  end
end
print("orders = " .. orders)
print("urgent = " .. urgent)
print("lookups = " .. lookups)
print("missing = " .. missing)
print("orderValue = " .. string.format("%.15g", orderValue))
