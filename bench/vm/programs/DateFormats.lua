-- Dates arriving in several text formats from other firms' files: recognised,
-- checked, normalised to ISO texts and day numbers, rejects counted by reason.

local monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}
local monthOf = {}
for i, name in ipairs(monthNames) do monthOf[name:upper()] = i end
local german = {"Mrz", "Mai", "Okt", "Dez"}

-- Park and Miller's generator
local seed = 170325
local function draw(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function isLeap(y) return y % 4 == 0 and y % 100 ~= 0 or y % 400 == 0 end
local monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}
local function daysInMonth(y, m)
  if m == 2 and isLeap(y) then return 29 end
  return monthDays[m] or 31
end

local windowedTo1900s = 0

-- the formats, told apart by their shape; fields in the order year, month, day
local formats = {
  {pattern = "^(%d%d)%.(%d%d)%.(%d%d%d%d)$", fields = function(a, b, c) return c, b, a end},
  {pattern = "^(%d%d%d%d)%-(%d%d)%-(%d%d)$", fields = function(a, b, c) return a, b, c end},
  {pattern = "^(%d%d?) (%a%a%a) (%d%d%d%d)$", fields = function(a, b, c) return c, b, a end},
  {pattern = "^(%d%d)/(%d%d)/(%d%d%d%d)$", fields = function(a, b, c) return c, a, b end},
  {pattern = "^(%d%d)%-(%a%a%a)%-(%d%d)$", fields = function(a, b, c)
    -- two-digit years below 50 are this century's
    local yy = tonumber(c)
    if yy >= 50 then windowedTo1900s = windowedTo1900s + 1 end
    return (yy < 50 and 2000 or 1900) + yy, b, a
  end},
}

-- year, month, day and format number of a date text, or nil and the reason
local function parseDate(text)
  local s = text:match("^%s*(.-)%s*$")
  for i, f in ipairs(formats) do
    local a, b, c = s:match(f.pattern)
    if a then
      local y, m, d = f.fields(a, b, c)
      y, d = tonumber(y), tonumber(d)
      m = tonumber(m) or monthOf[m:upper()] or 0
      if y < 1900 or y > 2099 then return nil, "year" end
      if m < 1 or m > 12 then return nil, "month" end
      local t = os.time({year = y, month = m, day = d, hour = 12})
      if os.date("*t", t).day ~= d then return nil, "day" end
      return y, m, d, i, t // 86400 + 25569
    end
  end
  return nil, "format"
end

local records = 100000
local valid, padded, weekendDates, checksum = 0, 0, 0, 0
local validByFormat = {0, 0, 0, 0, 0}
local invalid = {format = 0, year = 0, month = 0, day = 0}
local earliestDay, latestDay, earliest, latest, lastInvalid
local last = {}

for _ = 1, records do
  -- a date as some sender would write it, now and then mistyped
  local y = 1950 + draw(100)
  local m = draw(12) + 1
  local d = draw(daysInMonth(y, m)) + 1
  local format = draw(5) + 1
  local name = monthNames[m]
  if format == 3 then
    local style = draw(3)
    if style == 1 then name = name:upper() elseif style == 2 then name = name:lower() end
  end
  local kind = draw(100) < 8 and draw(6) or nil
  if kind == 0 then
    d = daysInMonth(y, m) + 1
  elseif kind == 1 then
    if format == 3 or format == 5 then name = german[draw(4) + 1] else m = 13 * draw(2) end
  elseif kind == 4 then
    d = 0
  elseif kind == 5 then
    y = 1800 + draw(100)
  end
  local text
  if format == 1 then
    text = string.format("%02d.%02d.%d", d, m, y)
  elseif format == 2 then
    text = string.format("%d-%02d-%02d", y, m, d)
  elseif format == 3 then
    text = string.format("%d %s %d", d, name, y)
  elseif format == 4 then
    text = string.format("%02d/%02d/%d", m, d, y)
  else
    text = string.format("%02d-%s-%02d", d, name:upper(), y % 100)
  end
  if kind == 2 then
    local p = draw(#text) + 1
    text = text:sub(1, p - 1) .. "O" .. text:sub(p + 1)
  elseif kind == 3 then
    text = text:sub(1, -2)
  end
  local pad = draw(10)
  if pad == 0 then text = "  " .. text elseif pad == 1 then text = text .. " " end
  if pad <= 1 then padded = padded + 1 end

  local py, pm, pd, pf, day = parseDate(text)
  if py then
    valid = valid + 1
    validByFormat[pf] = validByFormat[pf] + 1
    local iso = string.format("%04d-%02d-%02d", py, pm, pd)
    if day % 7 < 2 then weekendDates = weekendDates + 1 end
    checksum = (checksum * 31 + day) % 1000003
    if not earliestDay or day < earliestDay then earliestDay, earliest = day, iso end
    if not latestDay or day > latestDay then latestDay, latest = day, iso end
    last = {format = pf - 1, year = py, month = pm, day = pd, reason = ""}
  else
    local reason = pm
    invalid[reason] = invalid[reason] + 1
    lastInvalid = text:match("^%s*(.-)%s*$") .. ": " .. reason
    last.reason = reason
  end
end

local names = {}
for i, name in ipairs(monthNames) do names[i] = '"' .. name .. '"' end
print("monthName = [" .. table.concat(names, ", ") .. "]")
print("seed = " .. seed)
print("records = " .. records)
print("valid = " .. valid)
print("validByFormat = [" .. table.concat(validByFormat, ", ") .. "]")
print("badFormat = " .. invalid.format)
print("badYear = " .. invalid.year)
print("badMonth = " .. invalid.month)
print("badDay = " .. invalid.day)
print("padded = " .. padded)
print("windowedTo1900s = " .. windowedTo1900s)
print("weekendDates = " .. weekendDates)
print("checksum = " .. checksum)
print("earliestDay = " .. earliestDay)
print("latestDay = " .. latestDay)
print('earliest = "' .. earliest .. '"')
print('latest = "' .. latest .. '"')
print('lastInvalid = "' .. lastInvalid .. '"')
print("foundFormat = " .. last.format)
print("foundYear = " .. last.year)
print("foundMonth = " .. last.month)
print("foundDay = " .. last.day)
print('reason = "' .. last.reason .. '"')
