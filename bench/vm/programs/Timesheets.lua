local payCents, overtimeMinutes, weekendShifts, nightShifts, shortWeeks = 0, 0, 0, 0, 0
local averageHours = 0.0

local function shiftPay(minutes, rateCents, day, night)
  local normal, extra
  if minutes > 480 then
    normal, extra = 480, minutes - 480
  else
    normal, extra = minutes, 0
  end
  local pay = normal * rateCents // 60 + extra * rateCents * 3 // 120
  if day == 5 or day == 6 then pay = pay * 2
  elseif night then pay = pay + minutes * 25 // 60
  end
  return pay
end

local rate, weekMinutes = {}, {}
local people = 150
local seed = 23
for p = 0, people - 1 do
  seed = (seed * 75 + 74) % 65537
  rate[p] = 1500 + seed % 2500
end
for w = 0, 51 do
  for p = 0, people - 1 do weekMinutes[p] = 0 end
  for d = 0, 6 do
    for p = 0, people - 1 do
      seed = (seed * 75 + 74) % 65537
      if d < 5 or seed % 4 == 0 then
        local minutes = 240 + seed % 420
        local start = seed % 24
        local night = start >= 22 or start < 5
        if night then nightShifts = nightShifts + 1 end
        if d >= 5 then weekendShifts = weekendShifts + 1 end
        if minutes > 480 then overtimeMinutes = overtimeMinutes + minutes - 480 end
        payCents = (payCents + shiftPay(minutes, rate[p], d, night)) % 1000000007
        weekMinutes[p] = weekMinutes[p] + minutes
      end
    end
  end
  local total = 0
  for p = 0, people - 1 do
    if weekMinutes[p] < 2400 and weekMinutes[p] > 0 then shortWeeks = shortWeeks + 1 end
    total = total + weekMinutes[p]
  end
  averageHours = averageHours + total / 60.0 / people
end
averageHours = averageHours / 52
local function g(x) return string.format("%.15g", x) end
print("payCents = " .. payCents)
print("overtimeMinutes = " .. overtimeMinutes)
print("weekendShifts = " .. weekendShifts)
print("nightShifts = " .. nightShifts)
print("shortWeeks = " .. shortWeeks)
print("averageHours = " .. g(averageHours))
