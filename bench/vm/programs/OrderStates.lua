local NEW, CONFIRMED, PAID, SHIPPED, DELIVERED, REFUND, CANCELLED, CLOSED = 0, 1, 2, 3, 4, 5, 6, 7
local state = {}
for k = 0, 499 do state[k] = NEW end
local steps, orders, delivered, cancelled, returned, rejected = 0, 0, 0, 0, 0, 0
local seed = 7
for i = 1, 1500000 do
  seed = (seed * 75 + 74) % 65537
  local k = seed % 500
  seed = (seed * 75 + 74) % 65537
  local ev = seed % 8
  local s = state[k]
  if s == NEW then
    if ev == 0 or ev == 1 then s = CONFIRMED
    elseif ev == 7 then
      s = CANCELLED
      cancelled = cancelled + 1
    else rejected = rejected + 1 end
  elseif s == CONFIRMED then
    if ev == 2 then s = PAID
    elseif ev == 7 then
      s = CANCELLED
      cancelled = cancelled + 1
    elseif ev ~= 0 then rejected = rejected + 1 end
  elseif s == PAID then
    if ev == 3 then s = SHIPPED
    elseif ev == 7 then s = REFUND
    else rejected = rejected + 1 end
  elseif s == SHIPPED then
    if ev == 4 then
      s = DELIVERED
      delivered = delivered + 1
    elseif ev == 5 then s = PAID
    else rejected = rejected + 1 end
  elseif s == DELIVERED then
    if ev == 6 then
      s = REFUND
      returned = returned + 1
    elseif ev >= 3 then s = CLOSED
    else rejected = rejected + 1 end
  elseif s == REFUND then
    if ev == 2 or ev == 6 then s = CANCELLED
    else rejected = rejected + 1 end
  else
    -- a cancelled or closed order's slot takes a new order
    s = NEW
    orders = orders + 1
  end
  state[k] = s
  steps = steps + 1
end
local open = 0
for k = 0, 499 do
  if state[k] >= CONFIRMED and state[k] <= REFUND then open = open + 1 end
end
print("steps = " .. steps)
print("orders = " .. orders)
print("delivered = " .. delivered)
print("cancelled = " .. cancelled)
print("returned = " .. returned)
print("rejected = " .. rejected)
print("open = " .. open)
