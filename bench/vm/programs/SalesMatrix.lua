local regions = {"North", "South", "East", "Coast", "West", "Capital", "Mountains", "Islands"}
local price = {4.99, 12.5, 19.95, 7.25, 39.9}

local sales, byProduct = {}, {}
for r = 1, #regions do
  sales[r], byProduct[r] = {}, {}
  for m = 1, 12 do sales[r][m] = 0.0 end
  for p = 1, #price do byProduct[r][p] = 0.0 end
end

-- the sales lines of a year, posted to region and month
local lines, credits = 0, 0
local seed = 31
for i = 0, 299999 do
  seed = (seed * 75 + 74) % 65537
  local k = seed % 11
  local r = (k >= 8 and k - 8 or k) + 1
  local m = i // 25000 + 1
  local p = seed // 8 % 5 + 1
  local qty = seed % 20 + 1
  if r == 4 and (m == 6 or m == 7 or m == 8) then qty = qty * 2 end
  if m == 12 and p == 5 then qty = qty + 5 end
  -- quantity breaks
  local unit
  if qty >= 12 then unit = price[p] * 0.9
  elseif qty >= 6 then unit = price[p] * 0.95
  else unit = price[p] end
  local cents = math.floor(qty * unit * 100.0 + 0.5)
  if seed % 41 == 0 then
    cents = -cents
    credits = credits + 1
  end
  local amount = cents / 100.0
  sales[r][m] = sales[r][m] + amount
  byProduct[r][p] = byProduct[r][p] + amount
  lines = lines + 1
end

-- row and column totals
local rowTotal, colTotal, quarter = {}, {}, {}
for m = 1, 12 do colTotal[m] = 0.0 end
local grandTotal = 0.0
for r = 1, #regions do
  rowTotal[r] = 0.0
  quarter[r] = {0.0, 0.0, 0.0, 0.0}
  for m = 1, 12 do
    local v = sales[r][m]
    rowTotal[r] = rowTotal[r] + v
    colTotal[m] = colTotal[m] + v
    local q = (m - 1) // 3 + 1
    quarter[r][q] = quarter[r][q] + v
  end
  grandTotal = grandTotal + rowTotal[r]
end

-- each region: its share, its best month, months above its average, growth
local shareTenths, bestMonth = {}, {}
local aboveAverage, growthMonths = 0, 0
for r = 1, #regions do
  local row = sales[r]
  shareTenths[r] = math.floor(rowTotal[r] * 1000.0 / grandTotal + 0.5)
  local average = rowTotal[r] / 12.0
  local best = 1
  for m = 1, 12 do
    if row[m] > row[best] then best = m end
    if row[m] > average then aboveAverage = aboveAverage + 1 end
    if m > 1 and row[m] > row[m - 1] * 1.1 then growthMonths = growthMonths + 1 end
  end
  bestMonth[r] = best
end

-- the leading region of each quarter
local leaders = {}
for q = 1, 4 do
  local best = 1
  for r = 2, #regions do
    if quarter[r][q] > quarter[best][q] then best = r end
  end
  leaders[q] = regions[best]
end

local function money(x)
  local cents = math.floor(x * 100.0 + 0.5)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

-- the report: a line per region with its strongest product line
local report = {string.format("%-12s%14s%8s  Best  Product\n", "Region", "Sales", "Share")}
local lastReportLine = ""
for r = 1, #regions do
  local p, top = 1, byProduct[r][1]
  for k = 2, #price do
    if byProduct[r][k] > top then p, top = k, byProduct[r][k] end
  end
  local share = string.format("%d.%d%%", shareTenths[r] // 10, shareTenths[r] % 10)
  local line = string.format("%-12s%14s%8s%6d  P%d %s", regions[r], money(rowTotal[r]), share, bestMonth[r], p,
    money(top))
  report[#report + 1] = line .. "\n"
  lastReportLine = line
end
local reportChars = #table.concat(report)

local function g(x) return string.format("%.15g", x) end
local function floats(t)
  local out = {}
  for i, v in ipairs(t) do out[i] = g(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local quoted = {}
for i, name in ipairs(regions) do quoted[i] = '"' .. name .. '"' end
print("regions = [" .. table.concat(quoted, ", ") .. "]")
print("rowTotal = " .. floats(rowTotal))
print("colTotal = " .. floats(colTotal))
print("grandTotal = " .. g(grandTotal))
print("shareTenths = [" .. table.concat(shareTenths, ", ") .. "]")
print("bestMonth = [" .. table.concat(bestMonth, ", ") .. "]")
print("lines = " .. lines)
print("credits = " .. credits)
print("aboveAverage = " .. aboveAverage)
print("growthMonths = " .. growthMonths)
print('quarterLeaders = "' .. table.concat(leaders, "/") .. '"')
print("reportChars = " .. reportChars)
print('lastReportLine = "' .. lastReportLine .. '"')
