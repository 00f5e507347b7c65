-- Staff roster for a logistics depot: 45 employees over 8 weeks, early, late and night shifts with head counts by weekday, filled day by day with the employee who has the fewest hours so far, working-time rules checked per cell, hours against contract with overtime, night-shift fairness, a what-if run over demand levels, and a weekly summary for one employee.

local FREE, EARLY, LATE, NIGHT, LEAVE = 0, 1, 2, 3, 4
local EMPLOYEES, DAYS = 45, 56

local seed = 20250

-- the next number of the generator, from 0 to n - 1
local function nextInt(n)
  seed = (seed * 8121 + 28411) % 134456
  return seed * n // 134456
end

-- hours paid for a shift code; free days and leave have none
local SHIFT_HOURS = {[FREE] = 0.0, [EARLY] = 8.0, [LATE] = 7.5, [NIGHT] = 9.5, [LEAVE] = 0.0}

local function working(code)
  return code >= EARLY and code <= NIGHT
end

-- staff wanted per shift, Monday to Sunday
local BASE_NEED = {
  {11, 10, 6}, {11, 10, 6}, {11, 10, 6}, {11, 10, 6}, {11, 10, 6}, {7, 6, 5}, {5, 5, 4},
}
BASE_NEED[1][EARLY] = BASE_NEED[1][EARLY] + 1   -- Monday mornings
BASE_NEED[5][LATE] = BASE_NEED[5][LATE] + 1     -- Friday afternoons

local function need(weekday, shift, level)
  return (BASE_NEED[weekday][shift] * level + 50) // 100
end

local WEEKDAYS = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}

-- Whether a shift code on a day of an employee's row breaks a working-time rule, looking at the days
-- before it: 1 an early shift after a night, 2 more than five working days in a row, 3 no rest after three nights.
local function breaks(rule, row, day, code)
  if not working(code) then return false end
  if rule == 1 then
    return code == EARLY and day > 1 and row[day - 1] == NIGHT
  elseif rule == 2 then
    local run, k = 0, day - 1
    while k >= 1 and run < 5 and working(row[k]) do
      run, k = run + 1, k - 1
    end
    return run >= 5
  elseif rule == 3 then
    return day > 3 and row[day - 1] == NIGHT and row[day - 2] == NIGHT and row[day - 3] == NIGHT
  end
  return false
end

-- free, no rule broken, and no night before a planned early shift
local function available(row, day, code)
  if row[day] ~= FREE then return false end
  if breaks(1, row, day, code) or breaks(2, row, day, code) or breaks(3, row, day, code) then return false end
  return not (code == NIGHT and day < DAYS and row[day + 1] == EARLY)
end

local function oneDecimal(x)
  local t = math.floor(x * 10.0 + 0.5)
  return string.format("%d.%d", t // 10, t % 10)
end

-- the staff: weekly contract hours, skill level 1 to 3
local CONTRACTS = {20, 24, 30, 32, 38, 40}
local staff = {}
for e = 1, EMPLOYEES do
  local contract = CONTRACTS[nextInt(6) + 1]
  staff[e] = {index = e, contract = contract, skill = 1 + nextInt(10) // 4, plan = {}}
  for d = 1, DAYS do staff[e].plan[d] = FREE end
end

-- approved leave: up to two blocks of one to six days
local leaveDays, presetShifts, leaveClashes = 0, 0, 0
for _, emp in ipairs(staff) do
  for _ = 1, nextInt(3) do
    local start = nextInt(DAYS) + 1
    local length = 1 + nextInt(6)
    for d = start, math.min(start + length - 1, DAYS) do
      if emp.plan[d] == FREE then
        emp.plan[d] = LEAVE
        leaveDays = leaveDays + 1
      end
    end
  end
end

-- shifts the team leads entered by hand before the run: single shifts, blocks of nights or of early shifts
for _, emp in ipairs(staff) do
  local kind = nextInt(6)
  local n, code = 0, FREE
  if kind <= 1 then
    n, code = 1, 1 + nextInt(3)
  elseif kind == 2 then
    n, code = 2 + nextInt(3), NIGHT
  elseif kind == 3 then
    n, code = 3 + nextInt(4), EARLY
  end
  local start = nextInt(DAYS) + 1
  for d = start, math.min(start + n - 1, DAYS) do
    if emp.plan[d] == LEAVE then
      leaveClashes = leaveClashes + 1
    else
      emp.plan[d] = code
      presetShifts = presetShifts + 1
    end
  end
end
local chosen = staff[nextInt(EMPLOYEES) + 1]

local uncoveredByLevel, fullCoverLevel = {}, 0
local slotsRequired, slotsFilled, uncoveredSlots, overstaffedShifts
local violations
local hoursWorked, overtimeHours, overtimePaid, undertimeHours
local employeesOver, employeesUnder, nightSpread, worstWeekday

-- what-if over demand levels 75% to 130%, then the plan at 100% that is published
local LEVELS = {}
for v = 0, 11 do LEVELS[#LEVELS + 1] = 75 + 5 * v end
LEVELS[#LEVELS + 1] = 100

for v, level in ipairs(LEVELS) do
  for _, emp in ipairs(staff) do
    emp.row = table.move(emp.plan, 1, DAYS, 1, {})
    emp.hours, emp.weekHours = 0.0, 0.0
  end

  -- fill day by day, shift by shift
  for d = 1, DAYS do
    local weekday = (d - 1) % 7 + 1
    local have = {0, 0, 0}
    local skilledNight = false
    for _, emp in ipairs(staff) do
      if weekday == 1 then emp.weekHours = 0.0 end
      local code = emp.row[d]
      if code == LEAVE then
        local credit = emp.contract / 5.0
        emp.hours = emp.hours + credit
        emp.weekHours = emp.weekHours + credit
      elseif code ~= FREE then
        have[code] = have[code] + 1
        emp.hours = emp.hours + SHIFT_HOURS[code]
        emp.weekHours = emp.weekHours + SHIFT_HOURS[code]
        if code == NIGHT and emp.skill >= 2 then skilledNight = true end
      end
    end
    for shift = EARLY, NIGHT do
      local h = SHIFT_HOURS[shift]
      for k = 1, need(weekday, shift, level) - have[shift] do
        local wantSkilled = shift == NIGHT and k == 1 and not skilledNight
        local best
        for _, emp in ipairs(staff) do
          if (emp.skill >= 2 or not wantSkilled)
              and emp.weekHours + h <= emp.contract + 6.0
              and available(emp.row, d, shift)
              and (not best or emp.hours < best.hours) then
            best = emp
          end
        end
        if best then
          best.row[d] = shift
          best.hours = best.hours + h
          best.weekHours = best.weekHours + h
          if shift == NIGHT and best.skill >= 2 then skilledNight = true end
        end
      end
    end
  end

  -- check the roster
  slotsRequired, slotsFilled, uncoveredSlots, overstaffedShifts = 0, 0, 0, 0
  violations = {0, 0, 0, 0}
  local uncoveredByWeekday = {0, 0, 0, 0, 0, 0, 0}
  for d = 1, DAYS do
    local weekday = (d - 1) % 7 + 1
    for shift = EARLY, NIGHT do
      local wanted = need(weekday, shift, level)
      local count, skilled = 0, 0
      for _, emp in ipairs(staff) do
        if emp.row[d] == shift then
          count = count + 1
          if emp.skill >= 2 then skilled = skilled + 1 end
        end
      end
      slotsRequired = slotsRequired + wanted
      if count < wanted then
        slotsFilled = slotsFilled + count
        uncoveredSlots = uncoveredSlots + wanted - count
        uncoveredByWeekday[weekday] = uncoveredByWeekday[weekday] + wanted - count
      else
        slotsFilled = slotsFilled + wanted
        if count > wanted then overstaffedShifts = overstaffedShifts + 1 end
      end
      if shift == NIGHT and count > 0 and skilled == 0 then violations[4] = violations[4] + 1 end
    end
  end
  for _, emp in ipairs(staff) do
    for d, code in ipairs(emp.row) do
      for rule = 1, 3 do
        if breaks(rule, emp.row, d, code) then violations[rule] = violations[rule] + 1 end
      end
    end
  end

  -- hours against contract, nights per employee
  hoursWorked, overtimeHours, overtimePaid, undertimeHours = 0.0, 0.0, 0.0, 0.0
  employeesOver, employeesUnder = 0, 0
  local mostNights, fewestNights = -math.huge, math.huge
  for _, emp in ipairs(staff) do
    local h, nights = 0.0, 0
    for _, code in ipairs(emp.row) do
      if code == LEAVE then
        h = h + emp.contract / 5.0
      else
        h = h + SHIFT_HOURS[code]
      end
      if code == NIGHT then nights = nights + 1 end
    end
    hoursWorked = hoursWorked + h
    local diff = h - emp.contract * DAYS // 7
    if diff > 0.0 then
      overtimeHours = overtimeHours + diff
      overtimePaid = overtimePaid + diff * 1.25
      employeesOver = employeesOver + 1
    elseif diff < 0.0 then
      undertimeHours = undertimeHours - diff
      employeesUnder = employeesUnder + 1
    end
    mostNights = math.max(mostNights, nights)
    fewestNights = math.min(fewestNights, nights)
  end
  nightSpread = mostNights - fewestNights
  worstWeekday = "none"
  if uncoveredSlots > 0 then
    local worst = 1
    for wd = 2, 7 do
      if uncoveredByWeekday[wd] > uncoveredByWeekday[worst] then worst = wd end
    end
    worstWeekday = WEEKDAYS[worst]
  end

  if v <= 12 then
    uncoveredByLevel[v] = uncoveredSlots
    if uncoveredSlots == 0 then fullCoverLevel = level end
  end
end

-- a week-by-week line for one employee of the published plan
local pieces = {string.format("E%d %dh skill %d", 100 + chosen.index, chosen.contract, chosen.skill)}
for w = 0, DAYS // 7 - 1 do
  local counts = {[FREE] = 0, 0, 0, 0, 0}
  local total = 0.0
  for d = w * 7 + 1, w * 7 + 7 do
    local code = chosen.row[d]
    counts[code] = counts[code] + 1
    if code == LEAVE then
      total = total + chosen.contract / 5.0
    else
      total = total + SHIFT_HOURS[code]
    end
  end
  local week = string.format("W%d E%d L%d N%d", w + 1, counts[EARLY], counts[LATE], counts[NIGHT])
  if counts[LEAVE] > 0 then week = week .. " V" .. counts[LEAVE] end
  pieces[#pieces + 1] = week .. " " .. oneDecimal(total) .. "h"
end
local weekSummary = table.concat(pieces, " | ")

local cells = {}
for _, emp in ipairs(staff) do
  for _, code in ipairs(emp.row) do cells[#cells + 1] = code end
end

local function g(x) return string.format("%.15g", x) end
print("seed = " .. seed)
print("employees = " .. EMPLOYEES)
print("days = " .. DAYS)
print("roster = [" .. table.concat(cells, ", ") .. "]")
print("leaveDays = " .. leaveDays)
print("presetShifts = " .. presetShifts)
print("leaveClashes = " .. leaveClashes)
print("uncoveredByLevel = [" .. table.concat(uncoveredByLevel, ", ") .. "]")
print("fullCoverLevel = " .. fullCoverLevel)
print("slotsRequired = " .. slotsRequired)
print("slotsFilled = " .. slotsFilled)
print("uncoveredSlots = " .. uncoveredSlots)
print("overstaffedShifts = " .. overstaffedShifts)
print("violations = [" .. table.concat(violations, ", ") .. "]")
print("hoursWorked = " .. g(hoursWorked))
print("overtimeHours = " .. g(overtimeHours))
print("overtimePaid = " .. g(overtimePaid))
print("undertimeHours = " .. g(undertimeHours))
print("employeesOver = " .. employeesOver)
print("employeesUnder = " .. employeesUnder)
print("nightSpread = " .. nightSpread)
print('worstWeekday = "' .. worstWeekday .. '"')
print('weekSummary = "' .. weekSummary .. '"')
