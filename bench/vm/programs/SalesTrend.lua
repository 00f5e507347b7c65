-- Sales planning from four years of monthly sales of 6,000 products: mean and standard deviation, a
-- centred twelve-month moving average and the seasonal index of each calendar month (ratio to the
-- moving average, scaled to add up to twelve), sales freed of the season and fitted by a least-squares
-- line. Months whose residual is more than 2.5 standard deviations off are flagged as outliers
-- (promotions, stock-outs) and left out of the later fits: one on the first three years to test the
-- method on the fourth (mean absolute percentage error), one on all four years for next year's
-- forecast. Products are classed growing, flat or declining by the yearly trend.

local PRODUCTS, MONTHS = 6000, 48
local SCALE = { [0] = 1.0, 10.0, 100.0, 1000.0, 10000.0 }

local seed = 8086
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function roundTo(x, places)
  local scale = SCALE[places]
  if x < 0 then return -math.floor(-x * scale + 0.5) / scale end
  return math.floor(x * scale + 0.5) / scale
end

-- one decimal, with its sign
local function tenths(x)
  local n = math.floor(roundTo(math.abs(x), 1) * 10.0 + 0.5)
  return string.format("%s%d.%d", x < 0 and "-" or "", n // 10, n % 10)
end

-- least-squares line through months first..last (counted from 0), outliers left out
local function fit(values, outlier, first, last)
  local n, sx, sy, sxx, sxy = 0, 0.0, 0.0, 0.0, 0.0
  for t = first, last do
    if not outlier[t] then
      local y = values[t]
      n = n + 1
      sx = sx + t
      sy = sy + y
      sxx = sxx + t * t
      sxy = sxy + t * y
    end
  end
  local b = (n * sxy - sx * sy) / (n * sxx - sx * sx)
  return (sy - b * sx) / n, b
end

local stats = { products = 0, flagged = 0, growing = 0, declining = 0, flat = 0 }
local outliersByMonth, indexSum = {}, {}
for t = 0, MONTHS - 1 do outliersByMonth[t] = 0 end
for m = 0, 11 do indexSum[m] = 0.0 end
local totalForecast, meanMape, largestSd = 0.0, 0.0, 0.0
local fastestGrower, bestGrowth = "", -1000.0
local checksum = 0
local sales, deseason, outlier, fitA, fitB

for p = 0, PRODUCTS - 1 do
  stats.products = stats.products + 1
  -- four years of one product: level, trend, a season peaking in one month, noise, now and then a
  -- promotion or a stock-out
  local base = 2000.0 + random(20000)
  local trend = (random(41) - 20) / 1000
  local amplitude = random(40) / 100
  local peak = random(12)
  sales = {}
  for t = 0, MONTHS - 1 do
    local dist = math.abs(t % 12 - peak)
    if dist > 6 then dist = 12 - dist end
    local x = base * (1.0 + trend * t) * (1.0 + amplitude * (3 - dist) / 3.0)
    x = x * (1.0 + (random(2001) - 1000) / 10000)
    if random(40) == 0 then x = x * 1.8 end
    if random(60) == 0 then x = x * 0.3 end
    sales[t] = roundTo(x, 2)
  end

  local mean = 0.0
  for t = 0, MONTHS - 1 do mean = mean + sales[t] end
  mean = mean / MONTHS
  local sq = 0.0
  for t = 0, MONTHS - 1 do sq = sq + (sales[t] - mean) * (sales[t] - mean) end
  largestSd = math.max(largestSd, math.sqrt(sq / (MONTHS - 1)))

  -- seasonal index: each month against the centred moving average of the year around it
  local ratioSum, ratioCount = {}, {}
  for m = 0, 11 do ratioSum[m], ratioCount[m] = 0.0, 0 end
  for t = 6, 41 do
    local cma = sales[t - 6] * 0.5 + sales[t + 6] * 0.5
    for m = t - 5, t + 5 do cma = cma + sales[m] end
    cma = cma / 12.0
    local m = t % 12
    ratioSum[m] = ratioSum[m] + sales[t] / cma
    ratioCount[m] = ratioCount[m] + 1
  end
  local index, scale = {}, 0.0
  for m = 0, 11 do
    index[m] = ratioSum[m] / ratioCount[m]
    scale = scale + index[m]
  end
  for m = 0, 11 do
    index[m] = index[m] * 12.0 / scale
    indexSum[m] = indexSum[m] + index[m]
  end
  deseason, outlier = {}, {}
  for t = 0, MONTHS - 1 do deseason[t] = sales[t] / index[t % 12] end

  -- a first line through all months; the months far off it are outliers
  local a, b = fit(deseason, outlier, 0, MONTHS - 1)
  local resSq = 0.0
  for t = 0, MONTHS - 1 do
    local r = deseason[t] - a - b * t
    resSq = resSq + r * r
  end
  local resSd = math.sqrt(resSq / (MONTHS - 2))
  for t = 0, MONTHS - 1 do
    if math.abs(deseason[t] - a - b * t) > 2.5 * resSd then
      outlier[t] = true
      stats.flagged = stats.flagged + 1
      outliersByMonth[t] = outliersByMonth[t] + 1
    end
  end

  -- the method tested: three years fitted, the fourth forecast
  a, b = fit(deseason, outlier, 0, 35)
  local apeSum, n = 0.0, 0
  for t = 36, MONTHS - 1 do
    if not outlier[t] then
      local fitted = (a + b * t) * index[t % 12]
      apeSum = apeSum + math.abs(sales[t] - fitted) / sales[t]
      n = n + 1
    end
  end
  meanMape = meanMape + apeSum / n

  -- next year's forecast from all four years, and the product's class by its yearly trend
  a, b = fit(deseason, outlier, 0, MONTHS - 1)
  fitA, fitB = a, b
  local forecast = 0.0
  for t = MONTHS, MONTHS + 11 do
    local fitted = (a + b * t) * index[t % 12]
    if fitted > 0 then forecast = forecast + fitted end
  end
  forecast = roundTo(forecast, 0)
  totalForecast = totalForecast + forecast
  local growth = b * 12.0 / (a + b * 23.5) * 100.0
  if growth > 5.0 then
    stats.growing = stats.growing + 1
  elseif growth < -5.0 then
    stats.declining = stats.declining + 1
  else
    stats.flat = stats.flat + 1
  end
  if growth > bestGrowth then
    bestGrowth = growth
    fastestGrower = string.format("P%d %s%% a year, next year %d units", 1000 + p, tenths(growth),
      math.tointeger(forecast))
  end
  checksum = (checksum * 31 + math.tointeger(forecast) % 10007) % 1000003
end

local seasonIndex = {}
for m = 0, 11 do seasonIndex[m] = roundTo(indexSum[m] / PRODUCTS, 4) end

local function num(x)
  if math.type(x) == "float" then return x == 0 and "0" or string.format("%.15g", x) end
  return tostring(x)
end
local function list(t, first, last)
  local out = {}
  for i = first, last do out[#out + 1] = num(t[i]) end
  return "[" .. table.concat(out, ", ") .. "]"
end

for _, name in ipairs({ "products", "flagged", "growing", "declining", "flat" }) do
  print(name .. " = " .. stats[name])
end
print("outliersByMonth = " .. list(outliersByMonth, 0, MONTHS - 1))
print("seasonIndex = " .. list(seasonIndex, 0, 11))
print("totalForecast = " .. num(roundTo(totalForecast, 0)))
print("meanMape = " .. num(roundTo(meanMape / PRODUCTS * 100.0, 2)))
print("largestSd = " .. num(roundTo(largestSd, 2)))
print('fastestGrower = "' .. fastestGrower .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
print("sales = " .. list(sales, 0, MONTHS - 1))
print("deseason = " .. list(deseason, 0, MONTHS - 1))
local flags = {}
for t = 0, MONTHS - 1 do flags[t + 1] = tostring(outlier[t] == true) end
print("outlier = [" .. table.concat(flags, ", ") .. "]")
print("fitA = " .. num(fitA))
print("fitB = " .. num(fitB))
