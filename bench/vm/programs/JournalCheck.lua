local entries, unbalanced, badLines, adjustments = 0, 0, 0, 0
local assetCents, liabilityCents, revenueCents, expenseCents = 0, 0, 0, 0

local function accountClass(account)
  if account >= 1000 and account < 2000 then return 1
  elseif account >= 2000 and account < 3000 then return 2
  elseif account >= 3000 and account < 4000 then return 3
  elseif account >= 4000 and account < 5000 then return 4
  elseif account >= 5000 and account < 9000 then return 5
  end
  return 0
end

local account, debit, credit = {}, {}, {}
local closed = {[3] = true, [7] = true}
local seed = 5
for e = 0, 29999 do
  seed = (seed * 75 + 74) % 65537
  local lines = 2 + seed % 9
  local sumD, sumC = 0, 0
  local k = 0
  while k < lines - 1 do
    seed = (seed * 75 + 74) % 65537
    account[k] = 900 + seed % 8500
    if k % 2 == 0 then
      debit[k] = seed % 100000
      credit[k] = 0
    else
      debit[k] = 0
      credit[k] = seed % 60000
    end
    sumD = sumD + debit[k]
    sumC = sumC + credit[k]
    k = k + 1
  end
  account[k] = 1000 + seed % 3000
  if sumD > sumC then
    debit[k] = 0
    credit[k] = sumD - sumC
  else
    debit[k] = sumC - sumD
    credit[k] = 0
  end
  if seed % 53 == 0 then credit[k] = credit[k] + 1 end
  if seed % 89 == 0 then debit[k] = debit[k] + 1 end
  sumD, sumC = 0, 0
  local good = true
  for k = 0, lines - 1 do
    local cls = accountClass(account[k])
    if cls == 0 or closed[account[k] % 10] or debit[k] ~= 0 and credit[k] ~= 0 then
      badLines = badLines + 1
      good = false
    end
    sumD = sumD + debit[k]
    sumC = sumC + credit[k]
  end
  if sumD ~= sumC then
    unbalanced = unbalanced + 1
    good = false
  end
  if good then
    for k = 0, lines - 1 do
      local cls = accountClass(account[k])
      if cls == 1 then assetCents = (assetCents + debit[k] + credit[k]) % 1000000007
      elseif cls == 2 or cls == 3 then liabilityCents = (liabilityCents + credit[k]) % 1000000007
      elseif cls == 4 then revenueCents = (revenueCents + credit[k]) % 1000000007
      else expenseCents = (expenseCents + debit[k]) % 1000000007
      end
    end
    local memo = "JE" .. e
    if seed % 13 == 0 then memo = memo .. " ADJ" end
    if string.find(memo, "ADJ", 1, true) then adjustments = adjustments + 1 end
  end
  entries = entries + 1
end
print("entries = " .. entries)
print("unbalanced = " .. unbalanced)
print("badLines = " .. badLines)
print("adjustments = " .. adjustments)
print("assetCents = " .. assetCents)
print("liabilityCents = " .. liabilityCents)
print("revenueCents = " .. revenueCents)
print("expenseCents = " .. expenseCents)
