local codes = {"USD", "GBP", "CHF", "SEK", "JPY", "NOK"}
local currencyIndex = {}
for c, code in ipairs(codes) do currencyIndex[code] = c end

local function daysInMonth(year, month)
  if month == 4 or month == 6 or month == 9 or month == 11 then return 30 end
  if month == 2 then
    if year % 4 == 0 and (year % 100 ~= 0 or year % 400 == 0) then return 29 end
    return 28
  end
  return 31
end

-- Units of a currency's smallest coin in one unit of the currency.
local function minorUnits(code)
  if code == "JPY" or code == "HUF" then return 1.0 end
  return 100.0
end

-- Money to whole cents, halves away from zero.
local function toCents(x)
  if x < 0 then return -math.floor(-x * 100.0 + 0.5) end
  return math.floor(x * 100.0 + 0.5)
end

-- rates: units of each currency for one euro, day by day (day 0 is 1 January)
local opening = {1.0825, 0.8614, 0.9542, 11.215, 160.48, 11.634}
local rates, closingRate = {}, {}
local seed = 17
for c = 1, #codes do
  local rate = opening[c]
  local days = {}
  for d = 0, 365 do
    days[d] = rate
    seed = (seed * 75 + 74) % 65537
    rate = rate * (1.0 + (seed % 201 - 100) / 40000.0)
  end
  rates[c] = days
  closingRate[c] = days[364]
end
local monthEnd, sofar = {}, 0
for m = 1, 12 do
  sofar = sofar + daysInMonth(2025, m)
  monthEnd[m] = sofar - 1
end

-- the open items, booked at the rate of their day
local items = {}
local convertedTotal = 0.0
for i = 1, 16000 do
  seed = (seed * 75 + 74) % 65537
  local code = codes[seed % 6 + 1]
  local issued = seed % 330
  local due = issued + (seed % 3 == 0 and 60 or 30)
  local minor = seed * 37 % 500000 + 500
  if code == "JPY" then minor = minor * 2 end
  seed = (seed * 75 + 74) % 65537
  if seed % 5 == 0 then minor = -minor end
  local paidOn = seed % 17 == 0 and 9999 or due - 10 + seed % 41
  local carrying = toCents(minor / minorUnits(code) / rates[currencyIndex[code]][issued])
  convertedTotal = convertedTotal + carrying / 100.0
  items[i] = {code = code, minor = minor, issued = issued, paidOn = paidOn, carrying = carrying, closed = false}
end

-- month by month: payments settle items, the rest is revalued at month end
local settled, revaluations = 0, 0
local realisedGain, realisedLoss, unrealised, largestLoss = 0, 0, 0, 0
local gainByCurrency = {0, 0, 0, 0, 0, 0}
for m = 1, 12 do
  local d = monthEnd[m]
  for _, item in ipairs(items) do
    if not item.closed and item.issued <= d then
      local c = currencyIndex[item.code]
      local value, diff
      if item.paidOn <= d then
        value = toCents(item.minor / minorUnits(item.code) / rates[c][item.paidOn])
        diff = value - item.carrying
        if diff >= 0 then
          realisedGain = realisedGain + diff
        else
          realisedLoss = realisedLoss - diff
          if -diff > largestLoss then largestLoss = -diff end
        end
        item.closed = true
        settled = settled + 1
      else
        value = toCents(item.minor / minorUnits(item.code) / rates[c][d])
        diff = value - item.carrying
        unrealised = unrealised + diff
        revaluations = revaluations + 1
      end
      gainByCurrency[c] = gainByCurrency[c] + diff
      item.carrying = value
    end
  end
end
local openAtYearEnd = 0
local exposure = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}
for _, item in ipairs(items) do
  if not item.closed then
    openAtYearEnd = openAtYearEnd + 1
    local c = currencyIndex[item.code]
    exposure[c] = exposure[c] + item.minor / minorUnits(item.code)
  end
end

local function g(x) return string.format("%.15g", x) end
local function list(t, f)
  local out = {}
  for i, v in ipairs(t) do out[i] = f(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("codes = " .. list(codes, function(s) return '"' .. s .. '"' end))
print("closingRate = " .. list(closingRate, g))
print("items = " .. #items)
print("settled = " .. settled)
print("openAtYearEnd = " .. openAtYearEnd)
print("revaluations = " .. revaluations)
print("realisedGain = " .. realisedGain)
print("realisedLoss = " .. realisedLoss)
print("unrealised = " .. unrealised)
print("largestLoss = " .. largestLoss)
print("gainByCurrency = " .. list(gainByCurrency, tostring))
print("convertedTotal = " .. g(convertedTotal))
print("exposure = " .. list(exposure, g))
