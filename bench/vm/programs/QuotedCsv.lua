-- Import of a customer-ledger CSV file: date, voucher, customer, description, amount, currency, cost centre.
-- Fields may be quoted (separators inside, quotes doubled), empty, or padded with blanks at the end.
-- Amounts in cents are checked and totalled by currency; malformed lines are counted and skipped.

local seed = 1234567

-- Park-Miller minimal standard generator, reduced to 0..n-1
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local customers = {
  "ACME GmbH", "Miller, Smith & Co", "O'Brien Ltd", 'The "Blue" Shop',
  "North, South Trading", "Kurz & Klein", "Delta Logistics", "Zeta, Inc.",
}
local descriptions = {
  "Invoice", "Credit note", 'Order "rush" delivery', "Freight, insurance",
  "Service fee", "Rent", 'Repair "urgent", parts', "Licence",
}

local function quote(s)
  return '"' .. s:gsub('"', '""') .. '"'
end

-- quoted when it has to be, and now and then when it need not be
local function csvField(s)
  local anyway = random(6) == 0
  if s:find('[,"]') or anyway then return quote(s) end
  return s
end

local function money(cents, grouped)
  local sign = cents < 0 and "-" or ""
  cents = math.abs(cents)
  local units = tostring(cents // 100)
  if grouped then
    local n
    repeat
      units, n = units:gsub("^(%d+)(%d%d%d)", "%1,%2")
    until n == 0
  end
  return string.format("%s%s.%02d", sign, units, cents % 100)
end

local function rtrim(s)
  return (s:gsub(" +$", ""))
end

local stats = {quotedFields = 0, doubledQuotes = 0}

-- fields of a line, or nil and "unclosed" / "stray"
local function split(line)
  local fields, pos = {}, 1
  while true do
    if line:sub(pos, pos) == '"' then
      stats.quotedFields = stats.quotedFields + 1
      local parts, p = {}, pos + 1
      while true do
        local q = line:find('"', p, true)
        if not q then return nil, "unclosed" end
        parts[#parts + 1] = line:sub(p, q - 1)
        if line:sub(q + 1, q + 1) ~= '"' then
          pos = q + 1
          break
        end
        parts[#parts + 1] = '"'
        stats.doubledQuotes = stats.doubledQuotes + 1
        p = q + 2
      end
      fields[#fields + 1] = table.concat(parts)
      pos = line:find("[^ ]", pos) or #line + 1
      local c = line:sub(pos, pos)
      if c == "" then return fields end
      if c ~= "," then return nil, "stray" end
      pos = pos + 1
    else
      local comma = line:find(",", pos, true)
      if not comma then
        fields[#fields + 1] = rtrim(line:sub(pos))
        return fields
      end
      fields[#fields + 1] = rtrim(line:sub(pos, comma - 1))
      pos = comma + 1
    end
  end
end

-- "-1,234.56" in cents; commas ignored, at most seven digits before the point
local function parseCents(s)
  local sign, units, hundredths = s:gsub(",", ""):match("^(%-?)(%d+)%.(%d%d)$")
  if not units or #units > 7 then return nil end
  local cents = tonumber(units) * 100 + tonumber(hundredths)
  return sign == "-" and -cents or cents
end

local currencyIndex = {[""] = 1, EUR = 1, USD = 2, GBP = 3, CHF = 4}

local counts = {lines = 0, good = 0, unclosed = 0, stray = 0, fieldCount = 0, badAmount = 0, currency = 0,
                empty = 0, withSeparator = 0}
local currencyLines, currencyCents, monthCents = {0, 0, 0, 0}, {0, 0, 0, 0}, {}
for m = 1, 12 do monthCents[m] = 0 end
local largestCents, largestLine, longestCustomer, checksum = 0, "", "", 0
local lastFields

for k = 0, 23999 do
  -- the line as the old system writes it, with the odd fault
  local fault = random(100)
  local customer = customers[random(8) + 1]
  local padded = random(4) == 0
  if not customer:find('[,"]') and padded then
    customer = customer .. "   "
  else
    customer = csvField(customer)
  end
  local description = csvField(descriptions[random(8) + 1])
  if fault == 0 then
    description = quote(descriptions[random(8) + 1]):sub(1, -2)
  elseif fault == 1 then
    description = description .. "x"
  elseif fault == 3 then
    description = descriptions[4]
  end
  local blanks = random(8) == 0
  if description:sub(-1) == '"' and blanks then description = description .. "  " end
  local cents = 1 + random(100000)
  if random(6) == 0 then cents = -cents end
  local amount
  if random(25) == 0 then
    amount = quote(money(100000 + random(900000), true))
  else
    amount = money(cents, false)
  end
  if fault == 4 then
    local r = random(4)
    if r == 0 then
      amount = string.format("%d.%d", random(10000), random(10))
    elseif r == 1 then
      amount = string.format('"%d.%d,%02d"', 1 + random(9), 100 + random(900), random(100))
    elseif r == 2 then
      amount = ""
    else
      amount = "12O.00"
    end
  end
  local currency = ({"EUR", "EUR", "EUR", "EUR", "EUR", "EUR", "USD", "GBP", "CHF", ""})[random(10) + 1]
  if fault == 5 then currency = "XYZ" end
  local centre = ""
  if random(3) ~= 0 then centre = "CC" .. (100 + random(50)) end
  local date = string.format("2025-%02d-%02d", 1 + random(12), 1 + random(28))
  local voucher = random(20) ~= 0 and "V" .. (10000 + k) or ""
  local record = {date, voucher, customer, description, amount, currency}
  if fault ~= 2 then record[#record + 1] = centre end
  local line = table.concat(record, ",")

  -- the import
  counts.lines = counts.lines + 1
  local fields, err = split(line)
  local value, cur
  if err == "unclosed" then
    counts.unclosed = counts.unclosed + 1
  elseif err == "stray" then
    counts.stray = counts.stray + 1
  elseif #fields ~= 7 then
    counts.fieldCount = counts.fieldCount + 1
  else
    value = parseCents(fields[5])
    cur = currencyIndex[fields[6]]
    if not value then
      counts.badAmount = counts.badAmount + 1
    elseif not cur then
      counts.currency = counts.currency + 1
    end
  end
  lastFields = fields
  if value and cur then
    counts.good = counts.good + 1
    currencyLines[cur] = currencyLines[cur] + 1
    currencyCents[cur] = currencyCents[cur] + value
    local month = tonumber(fields[1]:sub(6, 7))
    monthCents[month] = monthCents[month] + value
    if value > largestCents then
      largestCents, largestLine = value, line
    end
    if #fields[3] > #longestCustomer then longestCustomer = fields[3] end
    for i, field in ipairs(fields) do
      if field == "" then counts.empty = counts.empty + 1 end
      if field:find(",", 1, true) then counts.withSeparator = counts.withSeparator + 1 end
      checksum = (checksum * 31 + #field * i) % 1000003
    end
  end
end

local function quoted(list, size)
  local out = {}
  for i = 1, size do out[i] = '"' .. (list[i] or "") .. '"' end
  return "[" .. table.concat(out, ", ") .. "]"
end

print("lines = " .. counts.lines)
print("goodLines = " .. counts.good)
print("unclosedQuotes = " .. counts.unclosed)
print("strayText = " .. counts.stray)
print("wrongFieldCount = " .. counts.fieldCount)
print("badAmounts = " .. counts.badAmount)
print("unknownCurrencies = " .. counts.currency)
print("quotedFields = " .. stats.quotedFields)
print("doubledQuotes = " .. stats.doubledQuotes)
print("emptyFields = " .. counts.empty)
print("fieldsWithSeparator = " .. counts.withSeparator)
print("currencyLines = [" .. table.concat(currencyLines, ", ") .. "]")
print("currencyCents = [" .. table.concat(currencyCents, ", ") .. "]")
print("monthCents = [" .. table.concat(monthCents, ", ") .. "]")
print("largestCents = " .. largestCents)
print('largestLine = "' .. largestLine .. '"')
print('longestCustomer = "' .. longestCustomer .. '"')
print("checksum = " .. checksum)
print("fields = " .. quoted(lastFields, 10))
print("seed = " .. seed)
print("customers = " .. quoted(customers, 8))
print("descriptions = " .. quoted(descriptions, 8))
