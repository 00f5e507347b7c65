-- Written as the macro program is: the series prefix and the digits tested character by character
-- against the allowed characters (allOf) instead of one Lua pattern, so that the two run the same algorithm.
-- The sales journal: invoice numbers "PREFIX-YEAR-NUMBER" per series, some
-- skipped, some issued twice, some typed wrongly, some dated back.
local prefixes = {"INV", "CRN", "PRO", "DEB"}
local n = 24000
local journal = {}
local counter = {}
for c = 1, 8 do counter[c] = 0 end
local seed = 11
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  local k = seed % 8
  local p = k < 5 and 1 or k - 3
  local day = i // 33
  local y = day < 366 and 0 or 1
  local c = (p - 1) * 2 + y + 1
  if seed % 89 == 0 and counter[c] > 0 then
    -- the same number once more
  elseif seed % 97 == 0 then
    counter[c] = counter[c] + 2 + seed % 4
  else
    counter[c] = counter[c] + 1
  end
  if seed % 211 == 0 and day > 5 then day = day - 3 - seed % 3 end
  local text
  if seed % 157 == 0 then
    text = string.format("%s-%d-0O%04d", prefixes[p], 2024 + y, counter[c])
  elseif seed % 163 == 0 then
    text = string.format("%s/%d-%06d", prefixes[p], 2024 + y, counter[c])
  else
    text = string.format("%s-%d-%06d", prefixes[p], 2024 + y, counter[c])
  end
  journal[#journal + 1] = {text = text, day = day}
end

-- The check: every text read back into series and number.
local seriesName, seriesIndex = {}, {}
local function allOf(s, allowed)
  local n = #s
  if n == 0 then return false end
  for i = 1, n do
    if not allowed:find(s:sub(i, i), 1, true) then return false end
  end
  return true
end
local function invoiceKey(text, day)
  local p = text:find("-", 1, true)
  if not p or p < 2 or p > 5 then return nil end
  local prefix = text:sub(1, p - 1)
  if not allOf(prefix, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") then return nil end
  local rest = text:sub(p + 1)
  if rest:find("-", 1, true) ~= 5 then return nil end
  local year = rest:sub(1, 4)
  local digits = rest:sub(6)
  if not allOf(year, "0123456789") or not allOf(digits, "0123456789") or #digits > 6 then return nil end
  local number = tonumber(digits)
  if number >= 100000 then return nil end
  local name = prefix .. "-" .. year
  local s = 1
  while s <= #seriesName do
    if seriesName[s] == name then break end
    s = s + 1
  end
  if s > #seriesName then
    if #seriesName == 8 then return nil end
    seriesName[s] = name
  end
  return ((s - 1) * 100000 + number) * 1000 + day
end

local records, malformed = 0, 0
local keys = {}
for _, entry in ipairs(journal) do
  local key = invoiceKey(entry.text, entry.day)
  if key then keys[#keys + 1] = key else malformed = malformed + 1 end
  records = records + 1
end
table.sort(keys)

-- Gaps, numbers issued twice and numbers dated before the one in front.
local duplicates, gaps, missingNumbers, largestGap, backdated = 0, 0, 0, 0, 0
local report = {}
local prevSeries, prevNumber, prevDay = -1, 0, 0
local first, seriesGaps, seriesDups = 0, 0, 0
local function closeSeries()
  report[#report + 1] = string.format("%s %d..%d gaps %d twice %d; ", seriesName[prevSeries + 1], first,
    prevNumber, seriesGaps, seriesDups)
end
for _, key in ipairs(keys) do
  local s = key // 100000000
  local number = key // 1000 % 100000
  local day = key % 1000
  if s ~= prevSeries then
    if prevSeries >= 0 then closeSeries() end
    first, seriesGaps, seriesDups = number, 0, 0
  elseif number == prevNumber then
    duplicates = duplicates + 1
    seriesDups = seriesDups + 1
  else
    local missing = number - prevNumber - 1
    if missing > 0 then
      gaps = gaps + 1
      seriesGaps = seriesGaps + 1
      missingNumbers = missingNumbers + missing
      if missing > largestGap then largestGap = missing end
    end
    if day < prevDay then backdated = backdated + 1 end
  end
  prevSeries, prevNumber, prevDay = s, number, day
end
if prevSeries >= 0 then closeSeries() end

local names = {}
for s = 1, 8 do names[s] = '"' .. (seriesName[s] or "") .. '"' end
print("records = " .. records)
print("malformed = " .. malformed)
print("series = " .. #seriesName)
print("seriesName = [" .. table.concat(names, ", ") .. "]")
print("duplicates = " .. duplicates)
print("gaps = " .. gaps)
print("missingNumbers = " .. missingNumbers)
print("largestGap = " .. largestGap)
print("backdated = " .. backdated)
print('seriesReport = "' .. table.concat(report) .. '"')
