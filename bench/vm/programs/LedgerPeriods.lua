-- General-ledger periods over four fiscal years: a chart of 180 accounts in five classes (assets,
-- liabilities, equity, revenue, expenses) with debits and credits kept in an accounts-by-periods
-- table of 13 periods (twelve months and the closing period). Sales, purchases, receipts in dollars,
-- payments and depreciation are posted as journals of two to four lines, VAT split off and rounded
-- to cents, exchange differences to their own accounts; a journal whose lines do not add up to zero
-- cents is refused. Every month end a trial balance is drawn; at the year end revenue and expenses
-- are closed to retained earnings in period 13 and the balance-sheet accounts carried forward.

local PERIODS = 13
local CLASS_NAMES = { [0] = "Assets", "Liabilities", "Equity", "Revenue", "Expenses" }

local seed = 4711
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function cents(x)
  if x < 0 then return -cents(-x) end
  return math.floor(x * 100 + 0.5) / 100
end

local function centsOf(x)
  if x < 0 then return -centsOf(-x) end
  return math.floor(x * 100 + 0.5)
end

local function money(x)
  local c = math.abs(cents(x))
  local units = math.floor(c)
  local hundredths = math.floor((c - units) * 100 + 0.5)
  local digits = tostring(units):reverse():gsub("(%d%d%d)", "%1,"):reverse():gsub("^,", "")
  return string.format("%s%s.%02d", x < 0 and "-" or "", digits, hundredths)
end

-- the chart: 50 asset, 30 liability, 10 equity, 30 revenue and 60 expense accounts
local accounts, byCode = {}, {}
local function open(code, class)
  local acct = { index = #accounts, code = code, class = class, opening = 0.0, debit = {}, credit = {} }
  for p = 1, PERIODS do acct.debit[p], acct.credit[p] = 0.0, 0.0 end
  accounts[#accounts + 1] = acct
  byCode[code] = acct
end
for a = 0, 49 do open(1000 + a * 10, 0) end
for a = 0, 29 do open(2000 + a * 10, 1) end
for a = 0, 9 do open(3000 + a * 10, 2) end
for a = 0, 24 do open(4000 + a * 10, 3) end
for a = 0, 4 do open(4800 + a * 25, 3) end
for a = 0, 59 do open(5000 + a * 20, 4) end
byCode[1200].opening = 250000.0
byCode[1000].opening = 400000.0
byCode[3000].opening = -650000.0

local years, journals, postedLines, fxReceipts, refused = 0, 0, 0, 0, 0
local trialBalances, unbalancedPeriods, debitAccounts, creditAccounts = 0, 0, 0, 0
local profit = { 0.0, 0.0, 0.0, 0.0 }
local classClosing = { [0] = 0.0, 0.0, 0.0, 0.0, 0.0 }
local fxResult = 0.0
local largestAccount, trialLine = "", ""
local checksum = 0

-- the journal being keyed: account and amount per line, debit positive
local lineAcct, lineAmount, lineCount = { 0, 0, 0, 0 }, { 0.0, 0.0, 0.0, 0.0 }, 0

local function addLine(code, amount)
  lineCount = lineCount + 1
  lineAcct[lineCount] = byCode[code]
  lineAmount[lineCount] = amount
end

local function post(acct, period, amount)
  if amount >= 0 then
    acct.debit[period] = acct.debit[period] + amount
  else
    acct.credit[period] = acct.credit[period] - amount
  end
  postedLines = postedLines + 1
  checksum = math.fmod(checksum * 31 + math.fmod(centsOf(amount), 10007) + acct.index, 1000003)
  if checksum < 0 then checksum = checksum + 1000003 end
end

-- The journal goes in only when its lines add up to nothing in cents.
local function postJournal(period)
  local sum = 0
  for i = 1, lineCount do sum = sum + centsOf(lineAmount[i]) end
  if sum == 0 then
    for i = 1, lineCount do post(lineAcct[i], period, lineAmount[i]) end
    journals = journals + 1
  else
    refused = refused + 1
  end
  lineCount = 0
end

local function balance(acct, period)
  local b = acct.opening
  for p = 1, period do b = b + acct.debit[p] - acct.credit[p] end
  return b
end

local monthRate = {}
for year = 0, 3 do
  years = years + 1
  for m = 1, 12 do monthRate[m] = 1.02 + random(1601) / 10000 end
  for k = 0, 35999 do
    local month = 1 + k // 3000
    local kind = random(20)
    if kind < 8 then
      -- sale on account: revenue at the full or the reduced VAT rate
      local net = (500 + random(25000)) / 100
      local code = 4000 + random(25) * 10
      local vat = cents(net * (code < 4050 and 0.07 or 0.19))
      addLine(1400, net + vat)
      addLine(code, -net)
      addLine(2100, -vat)
    elseif kind < 14 then
      -- purchase invoice with input VAT
      local net = (300 + random(15000)) / 100
      local vat = cents(net * 0.19)
      addLine(5000 + random(40) * 20, net)
      addLine(1450, vat)
      addLine(2000, -(net + vat))
    elseif kind < 17 then
      -- a customer pays an invoice in dollars at the day's rate
      local gross = (1000 + random(30000)) / 100
      local usd = cents(gross / monthRate[month])
      local rate = monthRate[month] + (random(201) - 100) / 10000
      local bank = cents(usd * rate)
      local diff = cents(gross - bank)
      addLine(1200, bank)
      addLine(1400, -gross)
      if diff > 0 then
        addLine(5900, diff)
      elseif diff < 0 then
        addLine(4900, diff)
      end
      fxReceipts = fxReceipts + 1
    elseif kind < 19 then
      local gross = (1000 + random(25000)) / 100
      addLine(2000, gross)
      addLine(1200, -gross)
    else
      -- depreciation of a fixed asset, or a reclassification between expense accounts
      local net = (100 + random(9000)) / 100
      if random(2) == 0 then
        addLine(5800, net)
        addLine(1000 + random(10) * 10, -net)
      else
        addLine(5000 + random(40) * 20, net)
        addLine(5000 + random(40) * 20, -net)
      end
    end
    -- now and then a line keyed with a digit dropped
    if random(500) == 0 then lineAmount[1] = cents(lineAmount[1] / 10) end
    postJournal(month)

    if k % 3000 == 2999 then
      -- month end: the trial balance must balance
      trialBalances = trialBalances + 1
      local sumDebit, sumCredit = 0.0, 0.0
      for _, acct in ipairs(accounts) do
        local b = cents(balance(acct, month))
        if b > 0 then sumDebit = sumDebit + b else sumCredit = sumCredit - b end
      end
      if centsOf(sumDebit - sumCredit) ~= 0 then unbalancedPeriods = unbalancedPeriods + 1 end
    end
  end

  -- year end: revenue and expenses closed to retained earnings in period 13
  local pl = 0.0
  for _, acct in ipairs(accounts) do
    if acct.class >= 3 then
      local b = cents(balance(acct, 12))
      if acct.code == 4900 or acct.code == 5900 then fxResult = fxResult - b end
      if b ~= 0 then
        post(acct, 13, -b)
        pl = pl + b
      end
    end
  end
  post(byCode[3000], 13, pl)
  profit[year + 1] = cents(-pl)

  -- the closing trial balance, then the balance-sheet accounts carried forward
  local largest = 0.0
  debitAccounts, creditAccounts = 0, 0
  for _, acct in ipairs(accounts) do
    local closing = cents(balance(acct, 13))
    if closing > 0 then debitAccounts = debitAccounts + 1 end
    if closing < 0 then creditAccounts = creditAccounts + 1 end
    if math.abs(closing) > math.abs(largest) then
      largest = closing
      largestAccount = string.format("%d %s %s", acct.code, CLASS_NAMES[acct.class], money(closing))
    end
    if year == 3 then classClosing[acct.class] = classClosing[acct.class] + closing end
    acct.opening = closing
    for p = 1, PERIODS do acct.debit[p], acct.credit[p] = 0.0, 0.0 end
  end
  trialLine = string.format("%d: %d debit, %d credit, profit %s", 2025 + year, debitAccounts, creditAccounts,
    money(profit[year + 1]))
end
local vatPayable = -byCode[2100].opening - byCode[1450].opening
fxResult = cents(fxResult)
for c = 0, 4 do classClosing[c] = cents(classClosing[c]) end

local function num(x)
  if math.type(x) == "float" then
    if x == 0 then return "0" end
    return string.format("%.15g", x)
  end
  return tostring(x)
end

local function list(t, first, last, f)
  local out = {}
  for i = first, last do out[#out + 1] = num(f and f(t[i]) or t[i]) end
  return "[" .. table.concat(out, ", ") .. "]"
end

local function column(field, period)
  local out = {}
  for _, acct in ipairs(accounts) do
    if period then
      for p = 1, PERIODS do out[#out + 1] = num(acct[field][p]) end
    else
      out[#out + 1] = num(acct[field])
    end
  end
  return "[" .. table.concat(out, ", ") .. "]"
end

print("years = " .. years)
print("journals = " .. journals)
print("postedLines = " .. postedLines)
print("fxReceipts = " .. fxReceipts)
print("refused = " .. refused)
print("trialBalances = " .. trialBalances)
print("unbalancedPeriods = " .. unbalancedPeriods)
print("debitAccounts = " .. debitAccounts)
print("creditAccounts = " .. creditAccounts)
print("profit = " .. list(profit, 1, 4))
print("classClosing = " .. list(classClosing, 0, 4))
print("vatPayable = " .. num(vatPayable))
print("fxResult = " .. num(fxResult))
print('largestAccount = "' .. largestAccount .. '"')
print('trialLine = "' .. trialLine .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
print("acctCode = " .. column("code"))
print("acctClass = " .. column("class"))
print("opening = " .. column("opening"))
print("debit = " .. column("debit", true))
print("credit = " .. column("credit", true))
print("lineAcct = " .. list(lineAcct, 1, 4, function(acct) return acct == 0 and 0 or acct.index end))
print("lineAmount = " .. list(lineAmount, 1, 4))
print("lineCount = " .. lineCount)
