-- Inventory cycle counting over a year of working days: items due by ABC class, counted in walking order of their bin locations, variances against tolerances by class, recounts, adjustments valued at cost, accuracy by class and the aisle with most adjustments.

local classes = {
  A = {index = 1, interval = 20},
  B = {index = 2, interval = 60},
  C = {index = 3, interval = 120},
}

-- whether a count's difference from the book may simply be booked
local function withinTolerance(abc, book, variance, cost)
  local v = math.abs(variance)
  local value = v * cost
  if abc == "A" then
    return v == 0 or v <= 1 and value <= 25.0
  elseif abc == "B" then
    return v * 100 <= book * 2 or value <= 50.0
  end
  return v * 100 <= book * 5 and value <= 200.0 or v <= 2
end

local items = {}
local seed = 23
for i = 0, 3999 do
  seed = (seed * 75 + 74) % 65537
  local r = seed % 100
  local abc = r < 20 and "A" or r < 50 and "B" or "C"
  -- every item has a bin of its own: aisle, shelf, bin
  local slot = i * 1237 % 4000
  local item = {
    abc = abc,
    class = classes[abc],
    aisle = slot // 180 + 1,
    location = string.format("R%02d-S%02d-B%d", slot // 180 + 1, slot // 6 % 30 + 1, slot % 6 + 1),
    book = 10 + seed * 3 % 500,
    cost = 0.5 + seed * 11 % 20000 / 100.0,
    pending = false,
  }
  item.nextDue = i % item.class.interval
  items[#items + 1] = item
end

local countsDone, recounts, adjustments, autoAdjustments, countErrors, capacityMisses, movements = 0, 0, 0, 0, 0, 0, 0
local countsByClass, hitsByClass = {0, 0, 0}, {0, 0, 0}
local adjustmentValue, autoValue = 0.0, 0.0
local byAisle = {}
for a = 1, 29 do byAisle[a] = 0 end
local firstRoute
local function byLocation(a, b) return a.location < b.location end

for wd = 0, 249 do
  -- the day's receipts and issues
  for _ = 1, 300 do
    seed = (seed * 75 + 74) % 65537
    local item = items[seed * 7 % #items + 1]
    if seed % 3 == 0 then
      item.book = item.book + 1 + seed % 50
    else
      item.book = item.book - math.min(1 + seed % 20, item.book)
    end
    movements = movements + 1
  end
  -- today's list: recounts and items due, in the order of their bins
  local due = {}
  for _, item in ipairs(items) do
    if item.pending or item.nextDue <= wd then due[#due + 1] = item end
  end
  table.sort(due, byLocation)
  if wd == 0 then firstRoute = due[1].location .. " .. " .. due[#due].location end
  for k, item in ipairs(due) do
    if k > 90 then
      capacityMisses = capacityMisses + #due - k + 1
      break
    end
    seed = (seed * 75 + 74) % 65537
    local r = seed % 100
    local counted = item.book
    if item.pending then
      -- the recount shows whether the first count or the book was wrong
      if r < 45 then counted = item.firstCount
      elseif r < 50 then counted = item.firstCount + 1 end
      recounts = recounts + 1
      if counted == item.book then
        countErrors = countErrors + 1
      else
        adjustments = adjustments + 1
        adjustmentValue = adjustmentValue + (counted - item.book) * item.cost
        item.book = counted
        byAisle[item.aisle] = byAisle[item.aisle] + 1
      end
      item.pending = false
      item.nextDue = wd + item.class.interval
    else
      if r < 6 then
        counted = counted + 1 + seed % 3
      elseif r < 12 then
        counted = math.max(counted - 1 - seed % 4, 0)
      elseif r == 12 then
        -- the stock is in another bin
        counted = 0
      end
      local c = item.class.index
      countsDone = countsDone + 1
      countsByClass[c] = countsByClass[c] + 1
      local variance = counted - item.book
      if variance == 0 then
        hitsByClass[c] = hitsByClass[c] + 1
        item.nextDue = wd + item.class.interval
      elseif withinTolerance(item.abc, item.book, variance, item.cost) then
        hitsByClass[c] = hitsByClass[c] + 1
        autoAdjustments = autoAdjustments + 1
        autoValue = autoValue + variance * item.cost
        item.book = counted
        item.nextDue = wd + item.class.interval
      else
        item.pending = true
        item.firstCount = counted
      end
    end
  end
end

local accuracy = {}
for c = 1, 3 do accuracy[c] = string.format("%.15g", hitsByClass[c] * 100.0 / countsByClass[c]) end
local bookValue = 0.0
for _, item in ipairs(items) do bookValue = bookValue + item.book * item.cost end
local best = 1
for a = 2, 29 do
  if byAisle[a] > byAisle[best] then best = a end
end

local function g(x) return string.format("%.15g", x) end
print("items = " .. #items)
print("countsDone = " .. countsDone)
print("countsByClass = [" .. table.concat(countsByClass, ", ") .. "]")
print("hitsByClass = [" .. table.concat(hitsByClass, ", ") .. "]")
print("recounts = " .. recounts)
print("adjustments = " .. adjustments)
print("autoAdjustments = " .. autoAdjustments)
print("countErrors = " .. countErrors)
print("capacityMisses = " .. capacityMisses)
print("movements = " .. movements)
print("adjustmentValue = " .. g(adjustmentValue))
print("autoValue = " .. g(autoValue))
print("accuracy = [" .. table.concat(accuracy, ", ") .. "]")
print("bookValue = " .. g(bookValue))
print('firstRoute = "' .. firstRoute .. '"')
print(string.format('worstAisle = "R%02d with %d adjustments"', best, byAisle[best]))
