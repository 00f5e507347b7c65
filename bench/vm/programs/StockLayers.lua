-- Stock valuation of 40 items over a year of 300 working days of 1,200 moves, by moving average
-- and by FIFO side by side. Receipts come in at each item's drifting purchase price; issues, returns
-- to the supplier and stock-count differences go out of both books at once: the average book keeps a
-- quantity and a value per item, the FIFO book keeps receipt layers (oldest first), at most eight per
-- item, the two newest merged when an item runs out of room. The cost of goods issued is totalled by
-- month in each book; month ends compare the two books and test the FIFO value against the market
-- price (lower of cost or market).

local ITEMS, MAX_LAYERS = 40, 8

local seed = 3141
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function cents(x)
  if x < 0 then return -cents(-x) end
  return math.floor(x * 100 + 0.5) / 100
end

local stats = { receipts = 0, issues = 0, returns = 0, countDiffs = 0, shortIssues = 0, layersMerged = 0,
  emptied = 0, bookMismatch = 0 }
local cogsAverage, cogsFifo, writeDowns = {}, {}, 0.0
local monthGap = {}

-- the average book
local function receiveAverage(item, n, unitCost)
  item.qty = item.qty + n
  item.value = cents(item.value + n * unitCost)
end

-- gives out up to n pieces; returns how many and what they cost
local function issueAverage(item, n)
  n = math.min(n, item.qty)
  if n == 0 then return 0, 0.0 end
  local cost
  if n == item.qty then
    cost, item.value = item.value, 0.0
  else
    cost = cents(item.value * n / item.qty)
    item.value = item.value - cost
  end
  item.qty = item.qty - n
  return n, cost
end

-- the FIFO book
local function addLayer(item, n, unitCost)
  local layers = item.layers
  if #layers == MAX_LAYERS then
    -- no room: the two newest layers become one at their weighted cost
    local older, newer = layers[#layers - 1], table.remove(layers)
    older.cost = (older.qty * older.cost + newer.qty * newer.cost) / (older.qty + newer.qty)
    older.qty = older.qty + newer.qty
    stats.layersMerged = stats.layersMerged + 1
  end
  layers[#layers + 1] = { qty = n, cost = unitCost }
end

local function takeOldest(item, n)
  local layers, sum, taken = item.layers, 0.0, 0
  while n > 0 and #layers > 0 do
    local layer = layers[1]
    local take = math.min(n, layer.qty)
    sum = sum + take * layer.cost
    layer.qty = layer.qty - take
    if layer.qty == 0 then
      table.remove(layers, 1)
      stats.emptied = stats.emptied + 1
    end
    n, taken = n - take, taken + take
  end
  return taken, cents(sum)
end

-- goods sent back leave from the newest layer down
local function takeNewest(item, n)
  local layers, sum, taken = item.layers, 0.0, 0
  while n > 0 and #layers > 0 do
    local layer = layers[#layers]
    local take = math.min(n, layer.qty)
    sum = sum + take * layer.cost
    layer.qty = layer.qty - take
    if layer.qty == 0 then table.remove(layers) end
    n, taken = n - take, taken + take
  end
  return taken, cents(sum)
end

local function layerValue(item)
  local sum = 0.0
  for _, layer in ipairs(item.layers) do sum = sum + layer.qty * layer.cost end
  return cents(sum)
end

-- prices drift by a trend in tenths of a percent that turns now and then
local function nextPrice(item)
  if random(20) == 0 then item.trend = random(9) - 4 end
  item.price = math.max(cents(item.price * (1.0 + item.trend / 1000)), 0.5)
end

local items = {}
for i = 1, ITEMS do
  local price = (100 + random(1900)) / 100
  items[i] = { qty = 0, value = 0.0, price = price, trend = random(9) - 4, layers = {} }
end

for day = 0, 299 do
  local month = day // 25 + 1
  if day % 25 == 0 then cogsAverage[month], cogsFifo[month] = 0.0, 0.0 end
  for _, item in ipairs(items) do nextPrice(item) end
  for _ = 1, 1200 do
    local item = items[random(ITEMS) + 1]
    local kind = random(100)
    local got, fifoGot = 0, 0
    if kind < 30 then
      -- goods come in for items below their reorder point
      if item.qty < 600 then
        local n = 10 + random(190)
        receiveAverage(item, n, item.price)
        addLayer(item, n, item.price)
        stats.receipts = stats.receipts + 1
      end
    elseif kind < 88 then
      local n = 1 + random(60)
      local cost, fifoCost
      got, cost = issueAverage(item, n)
      fifoGot, fifoCost = takeOldest(item, n)
      if got < n then stats.shortIssues = stats.shortIssues + 1 end
      if got > 0 then
        cogsAverage[month] = cents(cogsAverage[month] + cost)
        stats.issues = stats.issues + 1
        cogsFifo[month] = cents(cogsFifo[month] + fifoCost)
      end
    elseif kind < 93 then
      -- back to the supplier: a part of what came in last
      got = issueAverage(item, 1 + random(30))
      fifoGot = takeNewest(item, got)
      if got > 0 then stats.returns = stats.returns + 1 end
    else
      -- a stock count found pieces more or fewer than the books say
      local n = random(11) - 5
      if n > 0 then
        receiveAverage(item, n, item.price)
        addLayer(item, n, item.price)
        stats.countDiffs = stats.countDiffs + 1
      elseif n < 0 then
        got = issueAverage(item, -n)
        fifoGot = takeOldest(item, got)
        if got > 0 then stats.countDiffs = stats.countDiffs + 1 end
      end
    end
    if fifoGot ~= got then stats.bookMismatch = stats.bookMismatch + 1 end
  end
  if day % 25 == 24 then
    -- month end: the two books side by side, FIFO value against the market
    local gap = 0.0
    for _, item in ipairs(items) do
      local value = layerValue(item)
      gap = gap + value - item.value
      local market = cents(item.qty * item.price * 0.97)
      if market < value then writeDowns = cents(writeDowns + value - market) end
    end
    monthGap[#monthGap + 1] = cents(gap)
  end
end

local closingAverage, closingFifo, layersLeft, deepest = 0.0, 0.0, 0, 1
for i, item in ipairs(items) do
  closingAverage = closingAverage + item.value
  closingFifo = closingFifo + layerValue(item)
  layersLeft = layersLeft + #item.layers
  if #item.layers > #items[deepest].layers then deepest = i end
end
closingAverage, closingFifo = cents(closingAverage), cents(closingFifo)
local deepestText = string.format("item %d: %d layers, %d pieces", deepest, #items[deepest].layers,
  items[deepest].qty)

local function num(x)
  if math.type(x) == "float" then
    return x == 0 and "0" or string.format("%.15g", x)
  end
  return tostring(x)
end

local function list(values)
  local out = {}
  for i, v in ipairs(values) do out[i] = num(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end

local function field(name)
  local out = {}
  for i, item in ipairs(items) do out[i] = item[name] end
  return list(out)
end

-- the layer table as the FIFO book holds it: each item's eight places, the empty ones zero
local function layerTable(name)
  local out = {}
  for _, item in ipairs(items) do
    for k = 1, MAX_LAYERS do
      local layer = item.layers[k]
      out[#out + 1] = layer and layer[name] or 0
    end
  end
  return list(out)
end

for _, name in ipairs({ "receipts", "issues", "returns", "countDiffs", "shortIssues", "layersMerged", "emptied",
  "bookMismatch" }) do
  print(name .. " = " .. stats[name])
end
print("cogsAverage = " .. list(cogsAverage))
print("cogsFifo = " .. list(cogsFifo))
print("writeDowns = " .. num(writeDowns))
print("monthGap = " .. list(monthGap))
print("closingAverage = " .. num(closingAverage))
print("closingFifo = " .. num(closingFifo))
print("layersLeft = " .. layersLeft)
print("deepestItem = " .. deepest - 1)
print('deepestText = "' .. deepestText .. '"')
print("seed = " .. seed)
print("avgQty = " .. field("qty"))
print("avgValue = " .. field("value"))
print("price = " .. field("price"))
print("trend = " .. field("trend"))
local counts = {}
for i, item in ipairs(items) do counts[i] = #item.layers end
print("layers = " .. list(counts))
print("layerQty = " .. layerTable("qty"))
print("layerCost = " .. layerTable("cost"))
