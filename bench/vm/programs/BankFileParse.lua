-- Bank statement files in fixed-width records: written for a week of days, then read back field by field, amounts and check digits validated, control totals and balance continuity checked, references searched for invoice numbers.

-- the check digit of a nine-digit account base: weights 2 to 7 from the right, modulus 11
local function checkDigit(base)
  local sum = 0
  for i = 1, 9 do
    sum = sum + tonumber(base:sub(i, i)) * (2 + (9 - i) % 6)
  end
  local r = 11 - sum % 11
  return r >= 10 and 0 or r
end

local function allDigits(s)
  return s:find("^%d+$") ~= nil
end

local counterparties = {"Mueller Bau GmbH", "Stadtwerke Nordhafen Energie", "Hansen & Soehne KG", "Finanzamt Mitte",
  "Baeckerei Korn", "Logistik Partner GmbH", "A. Schulz", "Buero Express GmbH & Co KG", "Telefon Service AG"}

local function amountField(sign, cents)
  return string.format("%s%012d", sign, math.abs(cents))
end

-- the files: one a day, 300 accounts each
local lines = {}
local function put(record) lines[#lines + 1] = record end
local closing = {}
local seed = 21
for f = 0, 5 do
  local day = 2 + f * 3
  local first = #lines + 1
  put(string.format("%-80s", string.format("137040044202506%02d%04d", day, f + 1)))
  for a = 1, 300 do
    seed = (seed * 75 + 74) % 65537
    local base = tostring(100000000 + (a - 1) * 299993)
    local account = base .. checkDigit(base)
    local opening = f == 0 and seed * 761 % 50000000 - 10000000 or closing[a]
    local record = "2" .. account .. "EUR" .. amountField(opening < 0 and "D" or "C", opening)
    -- now and then an account number keyed with two digits swapped
    if seed % 89 == 0 then
      record = record:sub(1, 3) .. record:sub(5, 5) .. record:sub(4, 4) .. record:sub(6)
    end
    put(string.format("%-80s", record))
    local count, debits, credits = seed % 30, 0, 0
    for _ = 1, count do
      seed = (seed * 75 + 74) % 65537
      local amount = seed * 31 % 2000000 + 50
      local dc, code, ref
      local kind = seed % 5
      if kind == 0 then
        dc, code = "C", 51
        if seed % 4 == 0 then
          ref = "ORDER " .. seed % 99999
        elseif seed % 4 == 1 then
          ref = string.format("RE INV%06d", seed * 3 % 1000000)
        else
          ref = string.format("INV%06d PAID", seed * 3 % 1000000)
        end
      elseif kind == 1 then
        dc, code, ref = "D", 52, "MANDATE M" .. seed % 9000 + 1000
      elseif kind == 2 then
        dc, code, ref = "D", 20, string.format("CARD 4711 %02d:%02d", seed % 60, seed % 24)
      elseif kind == 3 then
        dc, code, ref = seed % 2 == 0 and "C" or "D", 5, "CASH"
      else
        dc, code, ref = "D", 83, "ACCOUNT FEE " .. seed % 3 + 1
        amount = amount % 5000
      end
      if dc == "D" then debits = debits + amount else credits = credits + amount end
      local valueDay = day - seed // 7 % 3
      record = string.format("32506%02d2506%02d%s%012d%03d%-16.16s%-20.20s", valueDay, day, dc, amount, code, ref,
        counterparties[seed // 5 % 9 + 1])
      -- a letter O keyed for a zero in the amount
      if seed % 97 == 0 then record = record:sub(1, 19) .. "O" .. record:sub(21) end
      -- a record cut short in transmission
      if seed % 389 == 0 then record = record:sub(1, 50) else record = string.format("%-80s", record) end
      put(record)
    end
    closing[a] = opening + credits - debits
    if seed % 53 == 0 then credits = credits + 9 end
    put(string.format("%-80s", string.format("8%s%05d%012d%012d%s", account, count, debits, credits,
      amountField(closing[a] < 0 and "D" or "C", closing[a]))))
  end
  put(string.format("%-80s", string.format("9%05d%07d", 300, #lines - first + 2)))
  if f == 3 then put(string.format("%-80s", "7NOTE: CUT-OFF MOVED")) end
end

-- reading the files back
local records, files, accountsSeen, transactions = 0, 0, 0, 0
local badLength, badAmounts, badAccounts, skippedRecords, unknownRecords = 0, 0, 0, 0, 0
local trailerMismatches, continuityBreaks, fileCountErrors = 0, 0, 0
local backValued, backValuedDays, invoicesFound, companyLines = 0, 0, 0, 0
local categoryTotals, invoiceTotal, lastTrailer = {0.0, 0.0, 0.0, 0.0, 0.0}, 0.0, ""
local category = {[51] = 1, [52] = 2, [20] = 3, [5] = 4}
local lastClosing = {}
local skipping, current, balance, debits, credits, count = false, nil, 0, 0, 0, 0
local fileAccounts, fileRecords = 0, 0
for _, record in ipairs(lines) do
  records = records + 1
  fileRecords = fileRecords + 1
  local kind = record:sub(1, 1)
  if #record ~= 80 then
    badLength = badLength + 1
  elseif skipping and (kind == "3" or kind == "8") then
    skippedRecords = skippedRecords + 1
  elseif kind == "1" then
    files = files + 1
    fileAccounts, fileRecords = 0, 1
  elseif kind == "2" then
    local account = record:sub(2, 11)
    skipping = not allDigits(account) or checkDigit(account:sub(1, 9)) ~= tonumber(account:sub(10))
    if skipping then
      badAccounts = badAccounts + 1
    else
      fileAccounts = fileAccounts + 1
      local opening = tonumber(record:sub(16, 27))
      if record:sub(15, 15) == "D" then opening = -opening end
      -- the opening balance must be the closing balance last read for the account
      local last = lastClosing[account]
      if last == nil then
        accountsSeen = accountsSeen + 1
      elseif last ~= opening then
        continuityBreaks = continuityBreaks + 1
      end
      current, balance, debits, credits, count = account, opening, 0, 0, 0
    end
  elseif kind == "3" then
    local amountText = record:sub(15, 26)
    if not allDigits(amountText) then
      badAmounts = badAmounts + 1
    else
      local amount = tonumber(amountText)
      if record:sub(14, 14) == "D" then
        debits = debits + amount
        balance = balance - amount
        amount = -amount
      else
        credits = credits + amount
        balance = balance + amount
      end
      local k = category[tonumber(record:sub(27, 29))] or 5
      categoryTotals[k] = categoryTotals[k] + amount / 100.0
      local valueDay, day = tonumber(record:sub(6, 7)), tonumber(record:sub(12, 13))
      if valueDay < day then
        backValued = backValued + 1
        backValuedDays = backValuedDays + day - valueDay
      end
      local ref = record:sub(30, 45)
      local p = ref:find("INV", 1, true)
      if p and allDigits(ref:sub(p + 3, p + 8)) then
        invoicesFound = invoicesFound + 1
        invoiceTotal = invoiceTotal + amount / 100.0
      end
      local name = record:sub(46, 65):gsub("%s+$", ""):upper()
      if name:find("GMBH", 1, true) or name:find(" KG", 1, true) or name:find(" AG", 1, true) then
        companyLines = companyLines + 1
      end
      count = count + 1
      transactions = transactions + 1
    end
  elseif kind == "8" then
    lastTrailer = record:gsub("%s+$", "")
    local closingBalance = tonumber(record:sub(42, 53))
    if record:sub(41, 41) == "D" then closingBalance = -closingBalance end
    if tonumber(record:sub(12, 16)) ~= count or tonumber(record:sub(17, 28)) ~= debits or
        tonumber(record:sub(29, 40)) ~= credits or closingBalance ~= balance then
      trailerMismatches = trailerMismatches + 1
    end
    lastClosing[current] = closingBalance
  elseif kind == "9" then
    if tonumber(record:sub(2, 6)) ~= fileAccounts or tonumber(record:sub(7, 13)) ~= fileRecords then
      fileCountErrors = fileCountErrors + 1
    end
  else
    unknownRecords = unknownRecords + 1
  end
end

local function g(x) return string.format("%.15g", x) end
local cats = {}
for i, v in ipairs(categoryTotals) do cats[i] = g(v) end
print("records = " .. records)
print("files = " .. files)
print("accountsSeen = " .. accountsSeen)
print("transactions = " .. transactions)
print("badLength = " .. badLength)
print("badAmounts = " .. badAmounts)
print("badAccounts = " .. badAccounts)
print("skippedRecords = " .. skippedRecords)
print("unknownRecords = " .. unknownRecords)
print("trailerMismatches = " .. trailerMismatches)
print("continuityBreaks = " .. continuityBreaks)
print("fileCountErrors = " .. fileCountErrors)
print("backValued = " .. backValued)
print("backValuedDays = " .. backValuedDays)
print("invoicesFound = " .. invoicesFound)
print("companyLines = " .. companyLines)
print("categoryTotals = [" .. table.concat(cats, ", ") .. "]")
print("invoiceTotal = " .. g(invoiceTotal))
print('lastTrailer = "' .. lastTrailer .. '"')
