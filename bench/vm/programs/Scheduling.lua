-- Production scheduling in four plants over a year of working days: work orders with run times, release and due days, priorities and machine groups, scheduled earliest due date first onto the machines of their group by a first-fit search for free daily capacity, split over days, with Sundays closed and machines down for maintenance and breakdowns; late orders and lateness totals, utilisation per machine, and a second run with rush orders inserted ahead of the plan.

local PLANTS, GROUPS, PER_GROUP, HORIZON = 4, 5, 4, 360
local REGULAR, RUSH = 9000, 1000
local MIN_CHUNK = 60 -- no piece of an order shorter than an hour, unless it is the last one

local seed = 4711
local function random()
  seed = (seed * 3877 + 29573) % 139968
  return seed
end

local function isSunday(day) return day % 7 == 6 end

-- machines of a plant, group by group; each with its shifts and the days it is down
local function newMachines(plant)
  local machines = {}
  for m = 0, GROUPS * PER_GROUP - 1 do
    -- one, two or three shifts of 480 minutes
    machines[m + 1] = {
      name = string.format("P%d M%d.%d", plant + 1, m // PER_GROUP + 1, m % PER_GROUP + 1),
      capacity = 480 * (1 + (m + plant) * 7 % 3),
      down = {},
      free = {},
    }
  end
  -- planned maintenance every fourteen days, and breakdowns of one to three days
  for m, machine in ipairs(machines) do
    local down = machine.down
    for d = 0, HORIZON - 1 do
      if not isSunday(d) then
        if d % 14 == (m - 1) % 14 then down[d] = true end
        local r = random()
        if r // 7 % 100 < 2 then
          for k = d, math.min(d + r % 3, HORIZON - 1) do
            if not isSunday(k) then down[k] = true end
          end
        end
      end
    end
  end
  return machines
end

-- the work orders: regular ones first, then the rush orders
local function newOrders()
  local orders = {}
  for i = 0, REGULAR + RUSH - 1 do
    local r = random() // 7
    local t = random() // 7
    local o = {number = 10000 + i, group = (r + t) % GROUPS, release = t % (HORIZON - 20)}
    if i < REGULAR then
      o.runMin = 60 + r // 6 % 23 * 30
      if t // 3 % 10 == 0 then o.runMin = o.runMin * 4 end
      o.due = o.release + 3 + o.runMin // 480 + t // 11 % 12
      o.prio = 1 + r // 5 % 3
    else
      o.runMin = 60 + r // 6 % 8 * 60
      o.due = o.release + 1 + t // 11 % 3
      o.prio = 4
      o.rush = true
    end
    o.index = i
    orders[i + 1] = o
  end
  return orders
end

-- rush orders go ahead of all others, then by due day, higher priority first
local function before(a, b)
  if (a.rush or false) ~= (b.rush or false) then return a.rush == true end
  if a.due ~= b.due then return a.due < b.due end
  if a.prio ~= b.prio then return a.prio > b.prio end
  return a.index < b.index
end

-- Books the orders earliest due date first; each order's finish day is left in it (nil when it does not fit).
-- Returns the number of orders split over days and the most pieces of one order.
local function schedule(machines, orders)
  for _, machine in ipairs(machines) do
    for d = 0, HORIZON - 1 do
      machine.free[d] = (isSunday(d) or machine.down[d]) and 0 or machine.capacity
    end
  end
  local queue = table.move(orders, 1, #orders, 1, {})
  table.sort(queue, before)
  local splits, mostPieces = 0, 0
  for _, o in ipairs(queue) do
    o.finish = nil
    -- first fit: the machine of the group with room earliest
    local best, bestDay = nil, HORIZON
    for k = o.group * PER_GROUP + 1, (o.group + 1) * PER_GROUP do
      local free = machines[k].free
      for d = o.release, bestDay - 1 do
        if free[d] >= MIN_CHUNK then
          best, bestDay = machines[k], d
          break
        end
      end
    end
    if best then
      -- book the run time day by day on that machine
      local free, left, pieces, lastDay = best.free, o.runMin, 0, nil
      for d = bestDay, HORIZON - 1 do
        local room = free[d]
        if room > 0 and (room >= MIN_CHUNK or room >= left) then
          local take = math.min(left, room)
          free[d] = room - take
          left = left - take
          pieces = pieces + 1
          lastDay = d
          if left == 0 then break end
        end
      end
      if left == 0 then
        o.finish = lastDay
        if pieces > 1 then
          splits = splits + 1
          mostPieces = math.max(mostPieces, pieces)
        end
      end
    end
  end
  return splits, mostPieces
end

-- utilisation of a machine over the days it could work
local function utilisationOf(machine)
  local used, avail = 0, 0
  for d = 0, HORIZON - 1 do
    if not (isSunday(d) or machine.down[d]) then
      avail = avail + machine.capacity
      used = used + machine.capacity - machine.free[d]
    end
  end
  return used / avail
end

local downDays, scheduled, unscheduled, splitOrders, mostPieces = 0, 0, 0, 0, 0
local lateOrders, totalLateness, weightedLateness, maxLateness = 0, 0, 0, 0
local lateByGroup = {}
for g = 1, GROUPS do lateByGroup[g] = 0 end
local utilisation, sumUtil, worstOrder = {}, 0.0, ""
local rushOrders, rushLate, rushLateness = 0, 0, 0
local lateWithRush, latenessWithRush, pushedLate, unscheduledWithRush = 0, 0, 0, 0
local busiestWithRush, busiestMachine = 0.0, ""

for plant = 0, PLANTS - 1 do
  local machines = newMachines(plant)
  for _, machine in ipairs(machines) do
    for _ in pairs(machine.down) do downDays = downDays + 1 end
  end
  local orders = newOrders()
  local regular = table.move(orders, 1, REGULAR, 1, {})

  -- the plan without rush orders
  local splits, most = schedule(machines, regular)
  splitOrders = splitOrders + splits
  mostPieces = math.max(mostPieces, most)
  for _, o in ipairs(regular) do
    o.firstFinish = o.finish
    if not o.finish then
      unscheduled = unscheduled + 1
    else
      scheduled = scheduled + 1
      local late = o.finish - o.due
      if late > 0 then
        lateOrders = lateOrders + 1
        totalLateness = totalLateness + late
        weightedLateness = weightedLateness + late * o.prio
        lateByGroup[o.group + 1] = lateByGroup[o.group + 1] + 1
        if late > maxLateness then
          maxLateness = late
          worstOrder = string.format("P%d WO%d group %d prio %d due %d done %d late %d",
            plant + 1, o.number, o.group, o.prio, o.due, o.finish, late)
        end
      end
    end
  end
  for _, machine in ipairs(machines) do
    local u = utilisationOf(machine)
    utilisation[#utilisation + 1] = u
    sumUtil = sumUtil + u
  end

  -- the same plan with the rush orders inserted
  schedule(machines, orders)
  for _, o in ipairs(orders) do
    if not o.finish then
      unscheduledWithRush = unscheduledWithRush + 1
    else
      local late = math.max(o.finish - o.due, 0)
      if o.rush then
        rushOrders = rushOrders + 1
        if late > 0 then
          rushLate = rushLate + 1
          rushLateness = rushLateness + late
        end
      elseif late > 0 then
        lateWithRush = lateWithRush + 1
        latenessWithRush = latenessWithRush + late
        if o.firstFinish and o.firstFinish <= o.due then pushedLate = pushedLate + 1 end
      end
    end
  end
  for _, machine in ipairs(machines) do
    local u = utilisationOf(machine)
    if u > busiestWithRush then busiestWithRush, busiestMachine = u, machine.name end
  end
end

local function g(x) return string.format("%.15g", x) end
local function floats(list)
  local out = {}
  for i, x in ipairs(list) do out[i] = g(x) end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("machines = " .. PLANTS * GROUPS * PER_GROUP)
print("downDays = " .. downDays)
print("orders = " .. PLANTS * REGULAR)
print("scheduled = " .. scheduled)
print("unscheduled = " .. unscheduled)
print("splitOrders = " .. splitOrders)
print("mostPieces = " .. mostPieces)
print("lateOrders = " .. lateOrders)
print("totalLateness = " .. totalLateness)
print("weightedLateness = " .. weightedLateness)
print("maxLateness = " .. maxLateness)
print("lateByGroup = [" .. table.concat(lateByGroup, ", ") .. "]")
print("utilisation = " .. floats(utilisation))
print("averageUtilisation = " .. g(sumUtil / #utilisation))
print('worstOrder = "' .. worstOrder .. '"')
print("rushOrders = " .. rushOrders)
print("rushLate = " .. rushLate)
print("rushLateness = " .. rushLateness)
print("allRushOnTime = " .. tostring(rushLate == 0))
print("lateWithRush = " .. lateWithRush)
print("latenessWithRush = " .. latenessWithRush)
print("pushedLate = " .. pushedLate)
print("unscheduledWithRush = " .. unscheduledWithRush)
print("busiestWithRush = " .. g(busiestWithRush))
print('busiestMachine = "' .. busiestMachine .. '"')
