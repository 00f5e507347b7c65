-- Stock ledger for a year: items by warehouse, each month's movements generated into a journal and posted by move-type code, weighted-average cost on receipts and transfers, issues refused when stock would go negative, stock-count adjustments and customer returns, month-end valuation per warehouse and per item group, slow movers flagged.

local WAREHOUSES = {"North", "South", "East", "West", "Harbour", "Airport"}
local GROUPS = {"Fasteners", "Bearings", "Seals", "Tools", "Packaging", "Chemicals", "Electrical", "Spares"}
local ITEMS, PER_MONTH = 240, 30000

local movements, receipts, issues, refusedIssues, transfers, refusedTransfers = 0, 0, 0, 0, 0, 0
local adjustments, writeOffs, returns, refusedReturns, unknownCodes = 0, 0, 0, 0, 0
local receiptValue, issueCost, adjustValue, returnValue = 0.0, 0.0, 0.0, 0.0
local monthEndValue, warehouseValue, groupValue = {}, {}, {}
local unitsOnHand, slowCount, slowValue = 0, 0, 0.0
local slowMover = {}

-- the average cost after putting qty units at price onto a stock cell
local function newAverage(cell, qty, price)
  return (cell.qty * cell.cost + qty * price) / (cell.qty + qty)
end

-- opening stock at the standard cost
local items = {}
for i = 0, ITEMS - 1 do
  local item = {base = 1.25 + (i * 37 % 200) * 0.35, lastOut = 0, yearOut = 0, group = i // 30 + 1, stock = {}}
  for w = 0, 5 do
    item.stock[w + 1] = {qty = (i * 13 + w * 7) % 60, cost = item.base}
  end
  items[i + 1] = item
end

local post = {
  REC = function(mv, item, cell)
    local amount = mv.qty * 2
    local price = item.base * (90 + mv.ref % 21) / 100.0
    cell.cost = newAverage(cell, amount, price)
    cell.qty = cell.qty + amount
    receiptValue = receiptValue + amount * price
    receipts = receipts + 1
  end,
  ISS = function(mv, item, cell, day)
    if cell.qty < mv.qty then
      refusedIssues = refusedIssues + 1
      return
    end
    cell.qty = cell.qty - mv.qty
    issueCost = issueCost + mv.qty * cell.cost
    item.lastOut = day
    item.yearOut = item.yearOut + mv.qty
    issues = issues + 1
  end,
  TRF = function(mv, item, cell)
    local dest = item.stock[(mv.wh + 1 + mv.ref % 5) % 6 + 1]
    if cell.qty < mv.qty then
      refusedTransfers = refusedTransfers + 1
      return
    end
    dest.cost = newAverage(dest, mv.qty, cell.cost)
    dest.qty = dest.qty + mv.qty
    cell.qty = cell.qty - mv.qty
    transfers = transfers + 1
  end,
  -- a stock count: up to five units found or missing
  ADJ = function(mv, item, cell)
    local delta = mv.ref % 11 - 5
    if cell.qty + delta < 0 then
      delta = -cell.qty
      writeOffs = writeOffs + 1
    end
    cell.qty = cell.qty + delta
    adjustValue = adjustValue + delta * cell.cost
    adjustments = adjustments + 1
  end,
  -- a customer return, taken back at the current average cost
  RET = function(mv, item, cell)
    local amount = 1 + mv.qty % 5
    if item.yearOut < amount then
      refusedReturns = refusedReturns + 1
      return
    end
    cell.qty = cell.qty + amount
    item.yearOut = item.yearOut - amount
    returnValue = returnValue + amount * cell.cost
    returns = returns + 1
  end,
}

local seed = 4321
local function nextRandom()
  seed = (seed * 1109 + 12345) % 1048576
  return seed // 16
end

for m = 0, 11 do
  -- the month's journal; the range shrinks as items are phased out
  local active = ITEMS - m * 6
  local journal = {}
  for i = 1, PER_MONTH do
    local r = nextRandom()
    local k = r % 100
    local code = k < 47 and "ISS" or k < 67 and "REC" or k < 83 and "TRF" or k < 91 and "RET" or k < 99 and "ADJ" or "RCV"
    local wh = r // 100 % 6
    r = nextRandom()
    journal[i] = {code = code, wh = wh, item = r % active, qty = 1 + r // 240 % 40, ref = r // 16 % 1000}
  end

  -- posting
  for i, mv in ipairs(journal) do
    movements = movements + 1
    local handler = post[mv.code]
    if handler then
      local item = items[mv.item + 1]
      handler(mv, item, item.stock[mv.wh + 1], m * 30 + (i - 1) * 30 // PER_MONTH)
    else
      unknownCodes = unknownCodes + 1
    end
  end

  -- month-end valuation
  local total = 0.0
  for w = 1, 6 do warehouseValue[w] = 0.0 end
  for g = 1, 8 do groupValue[g] = 0.0 end
  for _, item in ipairs(items) do
    for w, cell in ipairs(item.stock) do
      local value = cell.qty * cell.cost
      warehouseValue[w] = warehouseValue[w] + value
      groupValue[item.group] = groupValue[item.group] + value
      total = total + value
    end
  end
  monthEndValue[m + 1] = total
end

-- slow movers: stock on hand with no issue in the last quarter or
-- more than twice the year's net issues on hand
for i, item in ipairs(items) do
  local onHand, value = 0, 0.0
  for _, cell in ipairs(item.stock) do
    onHand = onHand + cell.qty
    value = value + cell.qty * cell.cost
  end
  unitsOnHand = unitsOnHand + onHand
  slowMover[i] = onHand > 0 and (359 - item.lastOut > 90 or item.yearOut < onHand // 2)
  if slowMover[i] then
    slowCount = slowCount + 1
    slowValue = slowValue + value
  end
end

local function largest(values, names)
  local best, name = -1.0, ""
  for i, v in ipairs(values) do
    if v > best then best, name = v, names[i] end
  end
  return name
end
local topWarehouse = largest(warehouseValue, WAREHOUSES)
local topGroup = largest(groupValue, GROUPS)

local function g(x) return string.format("%.15g", x) end
local function list(t, f)
  local out = {}
  for i, v in ipairs(t) do out[i] = f(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("movements = " .. movements)
print("receipts = " .. receipts)
print("issues = " .. issues)
print("refusedIssues = " .. refusedIssues)
print("transfers = " .. transfers)
print("refusedTransfers = " .. refusedTransfers)
print("adjustments = " .. adjustments)
print("writeOffs = " .. writeOffs)
print("returns = " .. returns)
print("refusedReturns = " .. refusedReturns)
print("unknownCodes = " .. unknownCodes)
print("receiptValue = " .. g(receiptValue))
print("issueCost = " .. g(issueCost))
print("adjustValue = " .. g(adjustValue))
print("returnValue = " .. g(returnValue))
print("monthEndValue = " .. list(monthEndValue, g))
print("warehouseValue = " .. list(warehouseValue, g))
print("groupValue = " .. list(groupValue, g))
print("unitsOnHand = " .. unitsOnHand)
print("slowMover = " .. list(slowMover, tostring))
print("slowCount = " .. slowCount)
print("slowValue = " .. g(slowValue))
print('topWarehouse = "' .. topWarehouse .. '"')
print('topGroup = "' .. topGroup .. '"')
