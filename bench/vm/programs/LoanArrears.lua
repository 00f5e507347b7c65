-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

local function dateText(d)
  return os.date("!%Y-%m-%d %H:%M:%S", (d - 25569) * 86400)
end

-- The day an instalment falls due k months after the start; a day past the
-- end of a short month is its last day.
local function dueDay(year, month, day, k)
  local y, m = year + (month - 1 + k) // 12, (month - 1 + k) % 12 + 1
  local last = os.date("*t", os.time({year = y, month = m + 1, day = 0, hour = 12})).day
  return dayNumber(y, m, math.min(day, last))
end

-- x to the power n, by halves, as the loan system works it out.
local function power(x, n)
  if n == 0 then return 1.0 end
  local half = power(x, n // 2)
  if n % 2 == 0 then return half * half end
  return half * half * x
end

local statusNames = {"current", "watch", "substandard", "doubtful", "loss"}
-- the share of a loan's exposure set aside for its status
local provisionRate = {current = 0.0, watch = 0.02, substandard = 0.1, doubtful = 0.25, loss = 0.5}

local asOf = dayNumber(2025, 6, 30)
local oldestDay = asOf
local loans, instalmentsDue, paymentsApplied = 300, 0, 0
local statusCount, arrearsCents = {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}
local penaltyTotal, provision = 0.0, 0.0
local longestDays, worstLoan = 0, ""
local seed = 13
for i = 0, loans - 1 do
  seed = (seed * 75 + 74) % 65537
  local principal = (seed % 46 + 5) * 100000
  local term = ({24, 36, 48})[seed % 3 + 1]
  local rate = 0.04 + seed // 3 % 9 * 0.01
  local year = 2022 + seed % 2
  local month = 1 + seed // 5 % 12
  local dayOfMonth = 1 + seed // 7 % 31
  local kind = seed // 11 % 10
  local stopAt = 6 + seed % 20
  local monthly = rate / 12.0
  local instalment = math.floor(principal * monthly / (1.0 - 1.0 / power(1.0 + monthly, term)) + 0.5)
  -- the schedule and what the borrower paid
  local due, left, payments = {}, {}, {}
  for k = 1, term do
    due[k] = dueDay(year, month, dayOfMonth, k)
    left[k] = instalment
    seed = (seed * 75 + 74) % 65537
    if kind <= 5 then
      -- pays on time, sometimes a day or two early
      payments[#payments + 1] = {day = due[k] - seed % 3, cents = instalment}
    elseif kind == 8 then
      -- pays sixty per cent, and catches up every fourth month
      local cents = k % 4 == 0 and instalment * 2 or instalment * 6 // 10
      payments[#payments + 1] = {day = due[k], cents = cents}
    elseif kind <= 7 or k <= stopAt then
      -- pays late; the one of kind 9 stops paying
      payments[#payments + 1] = {day = due[k] + 5 + seed % 36, cents = instalment}
    end
  end
  table.sort(payments, function(a, b) return a.day < b.day end)
  -- day by day to the report date: instalments fall due, payments settle
  -- the oldest first, penalty interest runs on what is overdue
  local start = due[1]
  if #payments > 0 and payments[1].day < start then start = payments[1].day end
  local oldest, nextDue, overdue, p, penalty = 1, 1, 0, 1, 0.0
  for day = start, asOf do
    if nextDue <= term and due[nextDue] == day then
      overdue = overdue + left[nextDue]
      nextDue = nextDue + 1
      instalmentsDue = instalmentsDue + 1
    end
    while p <= #payments and payments[p].day == day do
      local rest = payments[p].cents
      while rest > 0 and oldest <= term do
        local take = math.min(left[oldest], rest)
        left[oldest] = left[oldest] - take
        rest = rest - take
        if oldest < nextDue then overdue = overdue - take end
        if left[oldest] == 0 then oldest = oldest + 1 end
      end
      p = p + 1
      paymentsApplied = paymentsApplied + 1
    end
    if overdue > 0 then penalty = penalty + overdue * 0.08 / 365.0 end
  end
  -- the loan's status on the report date
  local dpd = 0
  if oldest < nextDue then
    dpd = asOf - due[oldest]
    if due[oldest] < oldestDay then oldestDay = due[oldest] end
  end
  local status
  if dpd == 0 then status = 1
  elseif dpd <= 30 then status = 2
  elseif dpd <= 60 then status = 3
  elseif dpd <= 90 then status = 4
  else status = 5 end
  local name = statusNames[status]
  statusCount[status] = statusCount[status] + 1
  arrearsCents[status] = arrearsCents[status] + overdue
  local future = 0
  for k = nextDue, term do future = future + left[k] end
  provision = provision + (overdue + future) / 100.0 * provisionRate[name]
  penaltyTotal = penaltyTotal + math.floor(penalty + 0.5) / 100.0
  if dpd > longestDays then
    longestDays = dpd
    worstLoan = string.format("L%d %s %d days, %d instalments", 10001 + i, name, dpd, nextDue - oldest)
  end
end

local function g(x) return string.format("%.15g", x) end
print("loans = " .. loans)
print("instalmentsDue = " .. instalmentsDue)
print("paymentsApplied = " .. paymentsApplied)
print("statusCount = [" .. table.concat(statusCount, ", ") .. "]")
print("arrearsCents = [" .. table.concat(arrearsCents, ", ") .. "]")
print("penaltyTotal = " .. g(penaltyTotal))
print("provision = " .. g(provision))
print("longestDays = " .. longestDays)
print("oldestUnpaid = " .. dateText(oldestDay))
print('worstLoan = "' .. worstLoan .. '"')
