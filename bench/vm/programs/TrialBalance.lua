local function round2(x)
  return math.floor(x * 100 + 0.5) / 100
end

-- the chart: 1xxx assets ... 6xxx expenses, ten accounts a class, and a suspense account
local chart = {}
for a = 0, 59 do
  chart[#chart + 1] = tostring(1000 * (1 + a // 10) + 10 * (a % 10))
end
chart[#chart + 1] = "9990"
local suspense = #chart
local accounts = #chart
local postings, unknownCodes, periodsOff = 0, 0, 0
local debitTotal, creditTotal, largestBalance, largestAccount = 0.0, 0.0, 0.0, ""
local seed = 13
for period = 1, 12 do
  local debit, credit = {}, {}
  for a = 1, accounts do
    debit[a], credit[a] = 0.0, 0.0
  end
  for p = 1, 12000 do
    seed = (seed * 75 + 74) % 65537
    -- the code as keyed on the journal line: now and then one the chart lacks
    local code = tostring(1000 * (1 + seed % 6) + 10 * (seed // 6 % 11))
    local cents = seed * 7 % 100000 + 100
    local amount = cents / 100.0
    local isDebit = seed // 60 % 2 == 0
    local a
    for i = 1, accounts do
      if chart[i] == code then
        a = i
        break
      end
    end
    if not a then
      unknownCodes = unknownCodes + 1
      a = suspense
    end
    -- each line is posted with its contra entry on the bank account 1010
    if isDebit then
      debit[a] = debit[a] + amount
      credit[2] = credit[2] + amount
    else
      credit[a] = credit[a] + amount
      debit[2] = debit[2] + amount
    end
    postings = postings + 2
  end
  -- the largest balance apart from the bank
  local debits, credits = 0.0, 0.0
  for a = 1, accounts do
    debits = debits + debit[a]
    credits = credits + credit[a]
    local balance = math.abs(debit[a] - credit[a])
    if balance > largestBalance and a ~= 2 then
      largestBalance = balance
      largestAccount = chart[a]
    end
  end
  if round2(debits) ~= round2(credits) then periodsOff = periodsOff + 1 end
  debitTotal = debitTotal + debits
  creditTotal = creditTotal + credits
end
local function g(x) return string.format("%.15g", x) end
print("accounts = " .. accounts)
print("postings = " .. postings)
print("unknownCodes = " .. unknownCodes)
print("periodsOff = " .. periodsOff)
print("debitTotal = " .. g(debitTotal))
print("creditTotal = " .. g(creditTotal))
print("largestBalance = " .. g(largestBalance))
print('largestAccount = "' .. largestAccount .. '"')
