-- Days since 1 March of year 0 of the proleptic Gregorian calendar.
local function dayNumber(year, month, day)
  local y, m = year, month
  if m < 3 then
    y = y - 1
    m = m + 12
  end
  return 365 * y + y // 4 - y // 100 + y // 400 + (153 * (m - 3) + 2) // 5 + day - 1
end
local weekends, monthEnds, checksum = 0, 0, 0
local start = dayNumber(2024, 1, 1)
for i = 0, 299999 do
  local due = start + i % 1500 + 30 + i % 3 * 15
  -- weekday: day number 0 (1 March 0000) was a Wednesday
  if (due + 3) % 7 >= 5 then weekends = weekends + 1 end
  local era = due // 146097
  local doe = due - era * 146097
  local yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
  local y = yoe + era * 400
  local doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
  local mp = (5 * doy + 2) // 153
  local day = doy - (153 * mp + 2) // 5 + 1
  local month = mp < 10 and mp + 3 or mp - 9
  local year = month <= 2 and y + 1 or y
  local d = dayNumber(year, month + 1, 1) - 1
  if month == 12 then d = dayNumber(year + 1, 1, 1) - 1 end
  if d == due then monthEnds = monthEnds + 1 end
  checksum = (checksum + year * 10000 + month * 100 + day) % 1000003
end
print("weekends = " .. weekends)
print("monthEnds = " .. monthEnds)
print("checksum = " .. checksum)
