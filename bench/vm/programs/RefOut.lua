-- Purchase journal import: lines like "2026-03-17;1234.50;ACME" parsed into several results at once, dates checked through day numbers split into year, month and day, amounts split into units and cents, totals posted by vendor and month, net and VAT split, a sample of amounts sorted by swapping pairs.

local postings, swaps, normalised = 0, 0, 0

local function twoDigits(n)
  return string.format("%02d", n)
end

-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(year, month, day)
  local y = month <= 2 and year - 1 or year
  local era = y // 400
  local yoe = y - era * 400
  local doy = (153 * (month > 2 and month - 3 or month + 9) + 2) // 5 + day - 1
  local doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
  return era * 146097 + doe - 693899
end

local function splitDate(serial)
  local z = serial + 693899
  local era = z // 146097
  local doe = z - era * 146097
  local yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
  local doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
  local mp = (5 * doy + 2) // 153
  local day = doy - (153 * mp + 2) // 5 + 1
  local month = mp < 10 and mp + 3 or mp - 9
  local year = yoe + era * 400
  if month <= 2 then year = year + 1 end
  return year, month, day
end

local function dateText(serial)
  return string.format("%d-%02d-%02d", splitDate(serial))
end

-- whole units and cents of an amount in cents, and whether it is negative
local function splitCents(amount)
  local a = math.abs(amount)
  return a // 100, a % 100, amount < 0
end

local function moneyText(amount)
  local units, cents, negative = splitCents(amount)
  return string.format("%s%d.%02d", negative and "-" or "", units, cents)
end

-- "YYYY-MM-DD" into year, month and day; nil when the text is not a date
local function parseDate(text)
  local y, m, d = text:match("^(%d%d%d%d)-(%d%d)-(%d%d)$")
  if not y then return nil end
  y, m, d = tonumber(y), tonumber(m), tonumber(d)
  if m < 1 or m > 12 or d < 1 or d > 31 then return nil end
  return y, m, d
end

-- "-1234.50" into cents; nil when the text is not an amount with two decimals
local function parseAmount(text)
  local sign, whole, frac = text:match("^(-?)(%d+)%.(%d%d)$")
  if not sign then return nil end
  local cents = tonumber(whole) * 100 + tonumber(frac)
  return sign == "-" and -cents or cents
end

-- A journal line "date;amount;vendor" into its fields, or nil and what is wrong:
-- 1 layout, 2 date text, 3 amount text, 4 vendor missing.
local function parseLine(line)
  local dateField, amountField, raw = line:match("^([^;]*);([^;]*);(.*)$")
  if not dateField then return nil, 1 end
  local y, m, d = parseDate(dateField)
  if not y then return nil, 2 end
  local cents = parseAmount(amountField)
  if not cents then return nil, 3 end
  local vendor = raw:match("^%s*(.-)%s*$"):upper()
  if vendor ~= raw then normalised = normalised + 1 end
  if vendor == "" then return nil, 4 end
  return y, m, d, cents, vendor
end

-- the smaller value first, and whether the two were swapped
local function order2(a, b)
  if a <= b then return a, b, false end
  swaps = swaps + 1
  return b, a, true
end

local function order(a, b)
  if a <= b then return a, b end
  return b, a
end

-- the larger key first, its index travelling with it
local function orderPair(keyA, idA, keyB, idB)
  if keyA > keyB or keyA == keyB and idA < idB then return keyA, idA, keyB, idB end
  return keyB, idB, keyA, idA
end

local function addCents(total, amount)
  postings = postings + 1
  return total + amount
end

local function widen(lo, hi, value)
  return math.min(lo, value), math.max(hi, value)
end

-- the largest amount and the line it came from
local function keep(best, bestLine, amount, line)
  if amount <= best then return best, bestLine end
  return amount, line
end

-- net and VAT of a gross amount at a rate in percent, net rounded to the cent
local function splitGross(gross, rate)
  local netCents = (math.abs(gross) * 200 + 100 + rate) // (200 + 2 * rate)
  if gross < 0 then netCents = -netCents end
  return netCents / 100.0, (gross - netCents) / 100.0
end

local raw = {"NORDWIND", "ACME", "KESTREL TOOLS", "BLUE HARBOUR", "OFFICE DEPOT", "STADTWERKE",
  "MUELLER BAU", "ZENITH PAPER", "HANSEN KG", "ATLAS FREIGHT", "PIONEER IT", "CLEANCO",
  "GREENLEAF", "DELTA FUEL", "IRONBRIDGE", "LOGISTIK NORD", "BAECKEREI KORN", "TELEFON AG",
  "QUILL STATIONERY", "VERTEX LEGAL", "EAST WATER", "ROSEN DRUCK", "WESTPORT INSURANCE", "UNITY CATERING"}
local vendorNames = {}
for i = 1, 24 do vendorNames[i] = raw[i] end
-- vendor names in order, for the binary search
for i = 1, 23 do
  for j = 1, 24 - i do vendorNames[j], vendorNames[j + 1] = order(vendorNames[j], vendorNames[j + 1]) end
end

local function findVendor(name)
  local lo, hi = 1, 24
  while lo <= hi do
    local mid = (lo + hi) // 2
    local here = vendorNames[mid]
    if here == name then return mid end
    if here < name then lo = mid + 1 else hi = mid - 1 end
  end
  return nil
end

-- the journal file: one line per purchase invoice, a few of them keyed badly
local start = dayNumber(2025, 1, 1)
local n = 16000
local lines = {}
local seed = 29
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  local y, m, d = splitDate(start + seed % 730)
  local amount = seed * 31 % 250000 + 100
  if seed % 11 == 0 then amount = -amount end
  local units, cents, negative = splitCents(amount)
  local money = string.format("%s%d.%02d", negative and "-" or "", units, cents)
  local vendor = raw[seed // 7 % 24 + 1]
  local date = string.format("%d-%02d-%02d", y, m, d)
  local fault = i * 37 % 101
  local line
  if fault == 0 then
    line = date .. "," .. money .. ";" .. vendor
  elseif fault == 1 then
    line = string.format("%d-13-%02d;%s;%s", y, d, money, vendor)
  elseif fault == 2 then
    line = string.format("%d-02-30;%s;%s", y, money, vendor)
  elseif fault == 3 then
    line = string.format("%s;%s%d.%d;%s", date, negative and "-" or "", units, cents % 10, vendor)
  elseif fault == 4 then
    line = date .. ";" .. money .. ";  " .. vendor .. "   "
  elseif fault == 5 then
    line = date .. ";" .. money .. ";UNKNOWN TRADER"
  elseif fault == 6 then
    line = date .. ";" .. money .. ";  "
  elseif fault == 7 then
    line = string.format("%d/%02d/%02d;%s;%s", y, m, d, money, vendor)
  elseif fault == 8 then
    line = string.format("%d-04-31;%s;%s", y, money, vendor)
  elseif fault == 9 then
    line = string.format("%s;%s%d,%02d;%s", date, negative and "-" or "", units, cents, vendor)
  elseif fault == 10 then
    line = date .. ";" .. money .. ";pioneer it"
  else
    line = date .. ";" .. money .. ";" .. vendor
  end
  lines[i + 1] = line
end

-- the import
local linesRead, posted, badCalendar, unknownVendor, creditNotes = 0, 0, 0, 0, 0
local rejected = {0, 0, 0, 0}
local grandCents, creditCents = 0, 0
local firstDay, lastDay = 99999, 0
local monthCents, vendorCents, vendorLargest, vendorLargestLine = {}, {}, {}, {}
for k = 1, 24 do monthCents[k], vendorCents[k], vendorLargest[k], vendorLargestLine[k] = 0, 0, 0, 0 end
local netTotal = 0.0
local vatByRate = {0.0, 0.0, 0.0}
local rateOf = {19, 7, 0}
local sample = {}
for i, line in ipairs(lines) do
  linesRead = linesRead + 1
  local y, m, d, cents, vendor = parseLine(line)
  if not y then
    rejected[m] = rejected[m] + 1
  else
    local serial = dayNumber(y, m, d)
    local y2, m2, d2 = splitDate(serial)
    if y2 ~= y or m2 ~= m or d2 ~= d then
      badCalendar = badCalendar + 1
    else
      local v = findVendor(vendor)
      if not v then
        unknownVendor = unknownVendor + 1
      else
        posted = posted + 1
        firstDay, lastDay = widen(firstDay, lastDay, serial)
        grandCents = addCents(grandCents, cents)
        local mi = (y - 2025) * 12 + m
        monthCents[mi] = addCents(monthCents[mi], cents)
        vendorCents[v] = addCents(vendorCents[v], cents)
        if cents < 0 then
          creditNotes = creditNotes + 1
          creditCents = addCents(creditCents, cents)
        end
        vendorLargest[v], vendorLargestLine[v] = keep(vendorLargest[v], vendorLargestLine[v], cents, i)
        local k = (v - 1) % 3 + 1
        local net, vat = splitGross(cents, rateOf[k])
        netTotal = netTotal + net
        vatByRate[k] = vatByRate[k] + vat
        if posted % 12 == 0 and #sample < 1000 then sample[#sample + 1] = cents end
      end
    end
  end
end

-- the sample of amounts sorted by swapping neighbours
local sampleSize = #sample
local moved, passes = true, 0
while moved do
  moved = false
  passes = passes + 1
  for j = 1, sampleSize - passes do
    local swapped
    sample[j], sample[j + 1], swapped = order2(sample[j], sample[j + 1])
    if swapped then moved = true end
  end
end
local sampleCheck = 0
for j = 1, sampleSize do sampleCheck = (sampleCheck * 31 + sample[j] + 1000000) % 1000003 end

-- vendors ranked by their totals
local key, rank = {}, {}
for i = 1, 24 do key[i], rank[i] = vendorCents[i], i end
for i = 1, 23 do
  for j = 1, 24 - i do
    key[j], rank[j], key[j + 1], rank[j + 1] = orderPair(key[j], rank[j], key[j + 1], rank[j + 1])
  end
end
local top = {}
for t = 1, 3 do top[t] = vendorNames[rank[t]] .. " " .. moneyText(key[t]) end

-- the month with the most spent
local bestMonthCents, bestMonth = -2000000000, -1
for m = 1, 24 do bestMonthCents, bestMonth = keep(bestMonthCents, bestMonth, monthCents[m], m) end

local function g(x) return string.format("%.15g", x) end
local function list(t, f)
  local out = {}
  for i, x in ipairs(t) do out[i] = f and f(x) or x end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("linesRead = " .. linesRead)
print("posted = " .. posted)
print("postings = " .. postings)
print("badLayout = " .. rejected[1])
print("badDateText = " .. rejected[2])
print("badAmount = " .. rejected[3])
print("noVendor = " .. rejected[4])
print("badCalendar = " .. badCalendar)
print("unknownVendor = " .. unknownVendor)
print("normalised = " .. normalised)
print("creditNotes = " .. creditNotes)
print("grandCents = " .. grandCents)
print("creditCents = " .. creditCents)
print("firstDay = " .. firstDay)
print("lastDay = " .. lastDay)
print('firstDate = "' .. dateText(firstDay) .. '"')
print('lastDate = "' .. dateText(lastDay) .. '"')
print('grandText = "' .. moneyText(grandCents) .. '"')
print("monthCents = " .. list(monthCents))
print("vendorNames = " .. list(vendorNames, function(s) return '"' .. s .. '"' end))
print("vendorCents = " .. list(vendorCents))
print("vendorLargest = " .. list(vendorLargest))
print("vendorLargestLine = " .. list(vendorLargestLine))
print("netTotal = " .. g(netTotal))
print("vatByRate = " .. list(vatByRate, g))
print("sampleSize = " .. sampleSize)
print("swaps = " .. swaps)
print("passes = " .. passes)
print("sampleMedian = " .. sample[sampleSize // 2 + 1])
print("sampleLow = " .. sample[1])
print("sampleHigh = " .. sample[sampleSize])
print("sampleCheck = " .. sampleCheck)
print('topVendors = "' .. table.concat(top, "/") .. '"')
print("bestMonth = " .. bestMonth)
print("bestMonthCents = " .. bestMonthCents)
