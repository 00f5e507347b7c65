-- The waiting line: a ring of 64 tickets.
local queue, head, tail, size = {}, 1, 1, 0
for i = 1, 64 do queue[i] = 0 end
local function enqueue(ticket)
  if size == 64 then return false end
  queue[tail] = ticket
  tail = tail % 64 + 1
  size = size + 1
  return true
end
local function dequeue()
  local ticket = queue[head]
  head = head % 64 + 1
  size = size - 1
  return ticket
end

-- Slips waiting for a supervisor, last in first out.
local slips, top = {}, 0
for i = 1, 32 do slips[i] = 0 end
local function push(slip)
  if top == 32 then return false end
  top = top + 1
  slips[top] = slip
  return true
end
local function pop()
  local slip = slips[top]
  top = top - 1
  return slip
end

local served, turnedAway, waited, longest, dropped = 0, 0, 0, 0, 0
local seed = 3
for tick = 0, 399999 do
  seed = (seed * 75 + 74) % 65537
  for k = 1, seed % 4 do
    if not enqueue(tick) then turnedAway = turnedAway + 1 end
  end
  for k = 1, 1 + seed // 4 % 2 do
    if size > 0 then
      local ticket = dequeue()
      local wait = tick - ticket
      waited = waited + wait
      if wait > longest then longest = wait end
      served = served + 1
      if ticket % 7 == 0 and not push(ticket) then dropped = dropped + 1 end
    end
  end
  if tick % 5 == 0 and top > 0 then pop() end
end
-- head and tail printed as offsets into the ring
print("queue = [" .. table.concat(queue, ", ") .. "]")
print("head = " .. head - 1)
print("tail = " .. tail - 1)
print("size = " .. size)
print("slips = [" .. table.concat(slips, ", ") .. "]")
print("top = " .. top)
print("served = " .. served)
print("turnedAway = " .. turnedAway)
print("waited = " .. waited)
print("longest = " .. longest)
print("dropped = " .. dropped)
