-- Payables of two merged companies brought into one vendor list: the open items of both ledgers are
-- sorted by vendor code, totalled per vendor at each change of code, and the two sorted vendor lists
-- merged into one; names that differ between the ledgers are reported. The merged list is then put in
-- order of balance, largest first. The run is rehearsed on the four quarter-end lists of the year; the
-- balances and the top-ten report are the year-end ones.

local seed = 777
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local STEMS = { "Nord", "Sued", "West", "Ost", "Alpen", "Rhein", "Elb", "Main" }
local TRADES = { "bau", "tech", "metall", "holz", "druck", "logistik", "chemie", "papier" }
local FORMS = { "GmbH", "AG", "KG", "OHG", "GmbH & Co. KG" }

local function vendorCode(vendor)
  return "K" .. (10000 + vendor * 13)
end

-- The name as the first company's ledger has it; the second one spells some in capitals or keeps an
-- older legal form.
local function vendorName(vendor, ledger)
  local name = STEMS[vendor % 8 + 1] .. TRADES[vendor // 8 % 8 + 1] .. " "
  if ledger == 2 and vendor % 23 == 0 then
    return name .. FORMS[(vendor // 64 + 1) % 5 + 1]
  end
  name = name .. FORMS[vendor // 64 % 5 + 1]
  if ledger == 2 and vendor % 9 == 0 then return name:upper() end
  return name
end

-- Cents as 12,345.67 with a leading minus for credit balances.
local function money(cents)
  local sign = cents < 0 and "-" or ""
  cents = math.abs(cents)
  local units = tostring(cents // 100)
  local grouped = units:reverse():gsub("(%d%d%d)", "%1,"):reverse()
  if grouped:sub(1, 1) == "," then grouped = grouped:sub(2) end
  return string.format("%s%s.%02d", sign, grouped, cents % 100)
end

local function reportLine(v)
  return string.format("%-34s%14s", v.code .. " " .. v.name, money(v.cents))
end

local itemsA, itemsB = 16000, 12000
local vendorsA, vendorsB, onlyA, onlyB, inBoth, nameConflicts, caseOnly, merged = 0, 0, 0, 0, 0, 0, 0, 0
local totalCents, creditBalances, codeCheck, amountCheck = 0, 0, 0, 0
local firstCode, lastCode, topTen, smallest

for quarter = 1, 4 do
  -- the open items as the two ledgers list them, in no particular order
  local ledgers = { {}, {} }
  for n = 1, itemsA + itemsB do
    local vendor, ledger
    if n <= itemsA then
      vendor, ledger = random(5000), 1
    else
      vendor, ledger = 3000 + random(3000), 2
    end
    local cents = 100 + random(60000)
    if random(10) == 0 then cents = -cents end
    local items = ledgers[ledger]
    items[#items + 1] = { code = vendorCode(vendor), name = vendorName(vendor, ledger), cents = cents }
  end

  -- each ledger sorted by code, one total per vendor at each change of code
  local vendors = {}
  for ledger, items in ipairs(ledgers) do
    table.sort(items, function(a, b) return a.code < b.code end)
    local list, cur = {}, nil
    for _, item in ipairs(items) do
      if item.code ~= (cur and cur.code) then
        cur = { code = item.code, name = item.name, cents = 0 }
        list[#list + 1] = cur
      end
      cur.cents = cur.cents + item.cents
    end
    vendors[ledger] = list
  end
  local listA, listB = vendors[1], vendors[2]
  vendorsA, vendorsB = vendorsA + #listA, vendorsB + #listB

  -- the two sorted vendor lists merged into one
  local mergedList = {}
  local i, j = 1, 1
  while i <= #listA or j <= #listB do
    local a, b = listA[i], listB[j]
    if not b or (a and a.code < b.code) then
      mergedList[#mergedList + 1] = { code = a.code, name = a.name, cents = a.cents }
      onlyA = onlyA + 1
      i = i + 1
    elseif not a or b.code < a.code then
      mergedList[#mergedList + 1] = { code = b.code, name = b.name, cents = b.cents }
      onlyB = onlyB + 1
      j = j + 1
    else
      mergedList[#mergedList + 1] = { code = a.code, name = a.name, cents = a.cents + b.cents }
      inBoth = inBoth + 1
      if a.name ~= b.name then
        nameConflicts = nameConflicts + 1
        if a.name:upper() == b.name:upper() then caseOnly = caseOnly + 1 end
      end
      i, j = i + 1, j + 1
    end
  end

  totalCents, creditBalances = 0, 0
  for _, v in ipairs(mergedList) do
    totalCents = totalCents + v.cents
    if v.cents < 0 then creditBalances = creditBalances + 1 end
    codeCheck = (codeCheck * 31 + (v.cents + 100000000) % 9973) % 1000003
  end
  firstCode, lastCode = mergedList[1].code, mergedList[#mergedList].code

  -- larger balances first; equal balances by code
  local byAmount = mergedList
  table.sort(byAmount, function(a, b)
    if a.cents ~= b.cents then return a.cents > b.cents end
    return a.code < b.code
  end)

  topTen = {}
  for k = 1, 10 do topTen[k] = '"' .. reportLine(byAmount[k]) .. '"' end
  smallest = reportLine(byAmount[#byAmount])
  for _, v in ipairs(byAmount) do
    amountCheck = (amountCheck * 31 + tonumber(v.code:sub(2, 6))) % 1000003
  end
  merged = merged + #byAmount
end

print("itemsA = " .. itemsA)
print("itemsB = " .. itemsB)
print("vendorsA = " .. vendorsA)
print("vendorsB = " .. vendorsB)
print("onlyA = " .. onlyA)
print("onlyB = " .. onlyB)
print("inBoth = " .. inBoth)
print("nameConflicts = " .. nameConflicts)
print("caseOnly = " .. caseOnly)
print("merged = " .. merged)
print("totalCents = " .. totalCents)
print("creditBalances = " .. creditBalances)
print('firstCode = "' .. firstCode .. '"')
print('lastCode = "' .. lastCode .. '"')
print("topTen = [" .. table.concat(topTen, ", ") .. "]")
print('smallest = "' .. smallest .. '"')
print("codeCheck = " .. codeCheck)
print("amountCheck = " .. amountCheck)
print("seed = " .. seed)
