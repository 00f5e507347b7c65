local rounds = 0
local posted, lateEntries, reversed, openTotal, closedTotal, periodsClosed = 0, 0, 0, 0.0, 0.0, 0
local booked, entered, amount, isReversal, done = {}, {}, {}, {}, {}
local start = 45000
local n = 6000
local seed = 3
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  booked[i] = start + seed % 380
  amount[i] = (seed % 20000 - 6000) / 100.0
  isReversal[i] = seed % 17 == 0
  entered[i] = booked[i] + seed % 12
end
for grace = 0, 9 do
for i = 0, n - 1 do done[i] = false end
for p = 0, 11 do
  local periodEnd = start + 30 * (p + 1)
  local closeDay = periodEnd + grace
  for i = 0, n - 1 do
    if not done[i] and booked[i] < periodEnd then
      if isReversal[i] and amount[i] < 0.0 then
        reversed = reversed + 1
        done[i] = true
      elseif entered[i] <= closeDay or p == 11 then
        closedTotal = closedTotal + amount[i]
        posted = posted + 1
        done[i] = true
      else
        lateEntries = lateEntries + 1
      end
    end
  end
  periodsClosed = periodsClosed + 1
end
rounds = rounds + 1
end
for i = 0, n - 1 do
  if not done[i] then openTotal = openTotal + amount[i] end
end
local function g(x) return string.format("%.15g", x) end
print("posted = " .. posted)
print("lateEntries = " .. lateEntries)
print("reversed = " .. reversed)
print("openTotal = " .. g(openTotal))
print("closedTotal = " .. g(closedTotal))
print("periodsClosed = " .. periodsClosed)
print("rounds = " .. rounds)
