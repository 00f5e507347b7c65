-- Customer list report: names and addresses keyed in carelessly are normalised (trimmed, runs of spaces collapsed, each word capitalised), remarks word-wrapped to the column width of the form they go on, balances written with thousands separators and right-aligned, report lines sorted by text, customers keyed twice found after normalisation, a sorted city summary, and totals of lines, words and lengths.

local firstNames = {"Anna", "Boris", "Claire", "Dmitri", "Elena", "Frank", "Greta", "Hans-Peter", "Irina", "John",
  "Karl", "Anne-Marie"}
local lastNames = {"Smith", "Mueller", "O'brien", "Ivanova", "Van Der Berg", "Schmidt", "Petrov", "Novak",
  "De La Cruz", "Kowalski", "Brown", "Fischer"}
local streets = {"Main Street", "High Road", "Station Lane", "Mill Way", "Church Street", "Park Avenue",
  "King's Road", "North Gate", "River Walk", "Oak Close"}
local cities = {"Springfield", "North Haven", "Lakeside", "St. Albans", "Bad Homburg", "Newport", "Upper-Ashby",
  "Greenwich"}
local remarkVocabulary = {"please", "deliver", "before", "noon", "invoice", "attached", "contact", "accounts",
  "department", "regarding", "outstanding", "balance", "reference", "order", "signature", "required", "on",
  "delivery", "the", "gate", "is", "closed", "at", "weekends"}
local widths = {32, 40, 56}

-- a word as somebody might key it: as it is, in capitals, in small letters or with caps lock on
local function messy(word, k)
  local m = k % 5
  if m == 1 then return word:upper()
  elseif m == 2 then return word:lower()
  elseif m == 3 then return word:sub(1, 1):lower() .. word:sub(2):upper()
  end
  return word
end

-- the blanks typed between two words
local function gap(k)
  local m = k % 7
  return m == 0 and "  " or m == 1 and "   " or " "
end

-- the blanks left before or after a field, mostly none
local function blanks(k)
  local m = k % 6
  return m == 0 and " " or m == 1 and "  " or ""
end

local lettersRecased = 0

-- trimmed, runs of spaces made one, the first letter of each word (after a space or a hyphen) in
-- capitals and the others in small letters
local function normalise(s)
  s = s:match("^%s*(.-)%s*$"):gsub(" +", " ")
  local t = s:lower():gsub("^%l", string.upper):gsub("([ %-])(%l)", function(sep, c) return sep .. c:upper() end)
  for i = 1, #s do
    if s:byte(i) ~= t:byte(i) then lettersRecased = lettersRecased + 1 end
  end
  return t
end

local function wordsIn(s)
  local _, n = s:gsub("%S+", "")
  return n
end

-- cents as 1,234,567.89 with a minus sign in front when negative
local function money(cents)
  local a = math.abs(cents)
  local s, k = string.format("%d.%02d", a // 100, a % 100), nil
  repeat s, k = s:gsub("^(%d+)(%d%d%d)", "%1,%2") until k == 0
  return cents < 0 and "-" .. s or s
end

local remarkLines, remarkChars, fullLines, raggedSpace, longestLine, widestLine = 0, 0, 0, 0, 0, ""

-- one line of a wrapped remark is done
local function putLine(line, width)
  remarkLines = remarkLines + 1
  remarkChars = remarkChars + #line
  if #line == width then fullLines = fullLines + 1 end
  raggedSpace = raggedSpace + width - #line
  if #line > longestLine then
    longestLine, widestLine = #line, line
  end
end

-- the words of a text put into lines of at most width characters
local function wrap(text, width)
  local lines, line, words = {}, nil, 0
  for word in text:gmatch("%S+") do
    words = words + 1
    if not line then
      line = word
    elseif #line + 1 + #word <= width then
      line = line .. " " .. word
    else
      lines[#lines + 1] = line
      line = word
    end
  end
  lines[#lines + 1] = line
  return lines, words
end

local n = 5000
local customers, namesChanged, addressesChanged, spacesRemoved, remarkWords = 0, 0, 0, 0, 0
local linesByWidth = {0, 0, 0}
local debitCount, creditCount, debits, credits, widestAmount = 0, 0, 0, 0, 0
local totalWords, totalLength = 0, 0
local sampleWrap = ""
local keyed, report, byCity = {}, {}, {}
local seed = 29
for i = 1, n do
  customers = customers + 1
  local c
  seed = (seed * 75 + 74) % 65537
  if i > 1 and seed % 25 == 0 then
    -- now and then a customer keyed a second time
    c = keyed[seed // 25 % (i - 1) + 1]
  else
    c = {}
    seed = (seed * 75 + 74) % 65537
    c.first, c.last = firstNames[seed % 12 + 1], lastNames[seed // 12 % 12 + 1]
    seed = (seed * 75 + 74) % 65537
    c.street, c.number = streets[seed % 10 + 1], 1 + seed // 10 % 40
    seed = (seed * 75 + 74) % 65537
    c.city = cities[seed % 8 + 1]
  end
  keyed[i] = c
  seed = (seed * 75 + 74) % 65537
  local raw = blanks(seed) .. messy(c.first, seed // 3) .. gap(seed // 15)
  seed = (seed * 75 + 74) % 65537
  raw = raw .. messy(c.last, seed) .. blanks(seed // 5)
  local name = normalise(raw)
  if name ~= raw then namesChanged = namesChanged + 1 end
  spacesRemoved = spacesRemoved + #raw - #name

  seed = (seed * 75 + 74) % 65537
  raw = blanks(seed // 7) .. messy(c.street, seed) .. gap(seed // 49) .. c.number
  local street = normalise(raw)
  spacesRemoved = spacesRemoved + #raw - #street
  local changed = street ~= raw
  seed = (seed * 75 + 74) % 65537
  raw = messy(c.city, seed) .. blanks(seed // 5)
  local city = normalise(raw)
  spacesRemoved = spacesRemoved + #raw - #city
  if changed or city ~= raw then addressesChanged = addressesChanged + 1 end
  totalWords = totalWords + wordsIn(name) + wordsIn(street) + wordsIn(city)

  -- the balance: mostly small, now and then a large one, credit notes below zero
  seed = (seed * 75 + 74) % 65537
  local cents = seed * 37 % 300000 - 30000
  if seed % 40 == 0 then cents = cents * 40 end
  if cents < 0 then
    creditCount, credits = creditCount + 1, credits + cents
  else
    debitCount, debits = debitCount + 1, debits + cents
  end
  local amount = money(cents)
  widestAmount = math.max(widestAmount, #amount)
  report[i] = string.format("%-26.26s%-24.24s%-16.16s%14s", name, street, city, amount)

  -- the city summary, by the city's normalised name
  local sum = byCity[city]
  if not sum then
    sum = {count = 0, cents = 0}
    byCity[city] = sum
  end
  sum.count = sum.count + 1
  sum.cents = sum.cents + cents

  -- the remark, wrapped to the width of the form the customer gets
  seed = (seed * 75 + 74) % 65537
  local nw = 20 + seed % 50
  local w = seed // 50 % 3 + 1
  local width = widths[w]
  local parts, cap = {}, true
  local r = seed % 30268 + 1
  for j = 1, nw do
    r = r * 171 % 30269
    local word = remarkVocabulary[r % 24 + 1]
    if r % 13 == 0 then word = "no. " .. 1000 + r // 13 % 9000 end
    if cap then word = word:sub(1, 1):upper() .. word:sub(2) end
    cap = r // 24 % 7 == 0 or j == nw
    parts[#parts + 1] = cap and word .. "." or word
    if j < nw then parts[#parts + 1] = r % 11 == 0 and "  " or " " end
  end
  local wrapped, words = wrap(table.concat(parts), width)
  remarkWords = remarkWords + words
  for _, line in ipairs(wrapped) do putLine(line, width) end
  linesByWidth[w] = linesByWidth[w] + #wrapped
  if i == 1 then sampleWrap = table.concat(wrapped, "|") end
end

-- report lines in order of their text
table.sort(report)
local duplicates, orderCheck = 0, 0
for i = 2, n do
  -- the same name, street and city twice
  if report[i]:sub(1, 66) == report[i - 1]:sub(1, 66) then duplicates = duplicates + 1 end
end
for i, line in ipairs(report) do
  orderCheck = orderCheck + ((i - 1) % 10 + 1) * line:find(" ", 1, true)
  totalLength = totalLength + #line
end

local cityReport = {}
for city, sum in pairs(byCity) do
  local line = string.format("%-16.16s%6d%16s", city, sum.count, money(sum.cents))
  cityReport[#cityReport + 1] = line
  totalLength = totalLength + #line
  totalWords = totalWords + wordsIn(line)
end
table.sort(cityReport)
local totalLines = n + remarkLines + #cityReport
totalWords = totalWords + remarkWords
totalLength = totalLength + remarkChars

local function q(s) return '"' .. s .. '"' end
local quoted = {}
for i, line in ipairs(cityReport) do quoted[i] = q(line) end
print("customers = " .. customers)
print("namesChanged = " .. namesChanged)
print("addressesChanged = " .. addressesChanged)
print("spacesRemoved = " .. spacesRemoved)
print("lettersRecased = " .. lettersRecased)
print("duplicates = " .. duplicates)
print("remarkWords = " .. remarkWords)
print("remarkLines = " .. remarkLines)
print("remarkChars = " .. remarkChars)
print("linesByWidth = [" .. table.concat(linesByWidth, ", ") .. "]")
print("fullLines = " .. fullLines)
print("raggedSpace = " .. raggedSpace)
print("longestLine = " .. longestLine)
print("widestLine = " .. q(widestLine))
print("sampleWrap = " .. q(sampleWrap))
print("debitCount = " .. debitCount)
print("creditCount = " .. creditCount)
print("debitTotal = " .. q(money(debits)))
print("creditTotal = " .. q(money(credits)))
print("balanceTotal = " .. q(money(debits + credits)))
print("widestAmount = " .. widestAmount)
print("orderCheck = " .. orderCheck)
print("firstLine = " .. q(report[1]))
print("middleLine = " .. q(report[n // 2 + 1]))
print("lastLine = " .. q(report[n]))
print("cityReport = [" .. table.concat(quoted, ", ") .. "]")
print("totalLines = " .. totalLines)
print("totalWords = " .. totalWords)
print("totalLength = " .. totalLength)
