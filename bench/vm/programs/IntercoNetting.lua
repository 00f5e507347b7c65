-- Intercompany netting for 60 group companies over twenty years: each month the payables every company reports
-- against every other (a companies x companies table) are reconciled with the receivables the other side
-- booked (invoices in transit, FX rounding, double bookings), then settled through the netting centre: one
-- payment per company instead of one per invoice relation. Net positions are kept in a months x companies
-- table for year-to-date, quarter and sign-change figures.

local seed = 99991
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function matrix(rows, cols)
  local m = {}
  for i = 1, rows do
    local row = {}
    for j = 1, cols do row[j] = 0 end
    m[i] = row
  end
  return m
end

local function money(cents)
  local sign = cents < 0 and "-" or ""
  cents = math.abs(cents)
  return string.format("%s%d.%02d", sign, cents // 100, cents % 100)
end

local N = 60
local months, gross_payments, bilateral_payments, netting_payments = 0, 0, 0, 0
local gross_euros, netted_euros, matched_pairs, auto_adjusted = 0, 0, 0, 0
local mismatches, mismatch_euros, carried, unbalanced, sign_changes = 0, 0, 0, 0, 0
local last_year_net = {}
local largest_payer, busiest_month, quarters_text = "", "", ""
local worst, best_volume = 0, 0
local transit = matrix(N, N)
local net_by_month = matrix(12, N)

for year = 2011, 2030 do
  for month = 1, 12 do
    months = months + 1
    -- the month's invoices; what was in transit last month is booked by the receiver now
    local payable, receivable = matrix(N, N), transit
    transit = matrix(N, N)
    for i = 1, N do
      local prow = payable[i]
      for j = 1, N do
        local r = random(100)
        if i ~= j and r < 35 then
          local amount = 100 + random(1000000)
          prow[j] = prow[j] + amount
          local kind = random(100)
          if kind <= 2 then
            transit[j][i] = transit[j][i] + amount
            carried = carried + 1
          elseif kind <= 4 then
            receivable[j][i] = receivable[j][i] + amount + random(201) - 100
          elseif kind == 5 then
            receivable[j][i] = receivable[j][i] + 2 * amount
          else
            receivable[j][i] = receivable[j][i] + amount
          end
        end
      end
    end

    -- both sides compared; small FX differences follow the payer, the rest goes to the clearing list
    local volume = 0
    for i = 1, N do
      local prow = payable[i]
      for j = 1, N do
        if i ~= j then
          local p = prow[j]
          local d = receivable[j][i] - p
          if d == 0 then
            if p > 0 then matched_pairs = matched_pairs + 1 end
          elseif d >= -100 and d <= 100 then
            auto_adjusted = auto_adjusted + 1
            receivable[j][i] = p
          else
            mismatches = mismatches + 1
            mismatch_euros = mismatch_euros + math.abs(d) // 100
          end
          if p > 0 then
            gross_payments = gross_payments + 1
            volume = volume + p // 100
          end
          if i < j and p ~= payable[j][i] then bilateral_payments = bilateral_payments + 1 end
        end
      end
    end
    gross_euros = gross_euros + volume
    if volume > best_volume then
      best_volume = volume
      busiest_month = string.format("%d-%d %d EUR", year, month, volume)
    end

    -- net position of each company: what the others owe it less what it owes them
    local net = 0
    for i = 1, N do
      local receives, pays = 0, 0
      for j = 1, N do
        receives = receives + payable[j][i]
        pays = pays + payable[i][j]
      end
      net_by_month[month][i] = receives - pays
      net = net + receives - pays
      if receives ~= pays then netting_payments = netting_payments + 1 end
      if receives > pays then netted_euros = netted_euros + (receives - pays) // 100 end
    end
    if net ~= 0 then unbalanced = unbalanced + 1 end
  end

  -- the year by company: year to date, sign changes from month to month, the largest net payer
  for i = 1, N do
    local ytd = 0
    for m = 1, 12 do
      ytd = ytd + net_by_month[m][i]
      if m > 1 and (net_by_month[m][i] < 0) ~= (net_by_month[m - 1][i] < 0) then
        sign_changes = sign_changes + 1
      end
    end
    last_year_net[i] = ytd
    if ytd < worst then
      worst = ytd
      largest_payer = string.format("C%d in %d: %s", i, year, money(worst))
    end
  end
  -- and by quarter: the paying side of the group
  local quarter = {}
  for q = 1, 4 do
    local paid = 0
    for m = q * 3 - 2, q * 3 do
      for _, v in ipairs(net_by_month[m]) do
        if v < 0 then paid = paid + (-v) // 100 end
      end
    end
    quarter[q] = paid
  end
  quarters_text = table.concat(quarter, "/")
end

print("months = " .. months)
print("grossPayments = " .. gross_payments)
print("bilateralPayments = " .. bilateral_payments)
print("nettingPayments = " .. netting_payments)
print("grossEuros = " .. gross_euros)
print("nettedEuros = " .. netted_euros)
print("matchedPairs = " .. matched_pairs)
print("autoAdjusted = " .. auto_adjusted)
print("mismatches = " .. mismatches)
print("mismatchEuros = " .. mismatch_euros)
print("carriedInTransit = " .. carried)
print("unbalancedMonths = " .. unbalanced)
print("signChanges = " .. sign_changes)
print("lastYearNet = [" .. table.concat(last_year_net, ", ") .. "]")
print(string.format('largestPayer = "%s"', largest_payer))
print(string.format('busiestMonth = "%s"', busiest_month))
print(string.format('lastYearQuarters = "%s"', quarters_text))
print("seed = " .. seed)
