local season = {2, 3, 6, 8, 9, 12, 11, 7, 6, 4, 3, 9}

-- the item master and three years of monthly issues from stock
local n = 900
local items = {}
local seed = 23
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  local item = {number = i, code = string.format("M-%05d", i + 1), cost = (seed * 13 % 90000 + 50) / 100.0,
    usage = {}, inA = true}
  local base = seed % 200 + 1
  for m = 0, 35 do
    seed = (seed * 75 + 74) % 65537
    local u = base * (14 + season[m % 12 + 1]) // 20 + seed % 15
    if i % 7 == 0 then u = u + m * 3 end
    if i % 5 == 0 then
      if seed % 6 ~= 0 then u = 0 else u = u * 4 end
    end
    item.usage[m + 1] = u
  end
  items[#items + 1] = item
end

-- the larger value first, equal values by item number
local function before(a, b)
  if a.value ~= b.value then return a.value > b.value end
  return a.number < b.number
end

local windows, changes, upToA = 0, 0, 0
local classCount, classValue, mix = {}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}
local totalValue, topItem, lastAItem = 0.0, "", ""
local letters = {"A", "B", "C"}
-- one analysis for each twelve months in a row
for w = 1, 25 do
  totalValue = 0.0
  for _, item in ipairs(items) do
    local value, sum = 0.0, 0.0
    for m = w, w + 11 do
      value = value + item.usage[m] * item.cost
      sum = sum + item.usage[m]
    end
    item.value = value
    totalValue = totalValue + value
    -- how steady the demand is: the variance against the mean
    local mean = sum / 12.0
    local variance = 0.0
    for m = w, w + 11 do
      local dev = item.usage[m] - mean
      variance = variance + dev * dev
    end
    variance = variance / 12.0
    if mean == 0.0 then item.col = 3
    elseif variance <= 0.25 * mean * mean then item.col = 1
    elseif variance <= mean * mean then item.col = 2
    else item.col = 3 end
  end
  local order = {}
  for i, item in ipairs(items) do order[i] = item end
  table.sort(order, before)
  -- the classes by the share of the value before the item
  classCount = {0, 0, 0}
  classValue = {0.0, 0.0, 0.0}
  local cum = 0.0
  for _, item in ipairs(order) do
    local row
    if cum < 0.8 * totalValue then
      row = 1
      lastAItem = item.code
    elseif cum < 0.95 * totalValue then
      row = 2
    else
      row = 3
    end
    cum = cum + item.value
    classCount[row] = classCount[row] + 1
    classValue[row] = classValue[row] + item.value
    mix[(row - 1) * 3 + item.col] = mix[(row - 1) * 3 + item.col] + 1
    local cls = letters[row]
    if w > 1 and item.class ~= cls then
      changes = changes + 1
      if cls == "A" then upToA = upToA + 1 end
    end
    item.class = cls
    item.inA = item.inA and cls == "A"
  end
  topItem = order[1].code
  windows = windows + 1
end
local alwaysA = 0
for _, item in ipairs(items) do
  if item.inA then alwaysA = alwaysA + 1 end
end

local function g(x) return string.format("%.15g", x) end
print("items = " .. #items)
print("windows = " .. windows)
print("classCount = [" .. table.concat(classCount, ", ") .. "]")
print("classValue = [" .. g(classValue[1]) .. ", " .. g(classValue[2]) .. ", " .. g(classValue[3]) .. "]")
print("totalValue = " .. g(totalValue))
print("mix = [" .. table.concat(mix, ", ") .. "]")
print("changes = " .. changes)
print("upToA = " .. upToA)
print("alwaysA = " .. alwaysA)
print('topItem = "' .. topItem .. '"')
print('lastAItem = "' .. lastAItem .. '"')
