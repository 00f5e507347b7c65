-- Customer-service call centre over four weeks of ten-hour days, simulated event by event: calls
-- arriving with an hourly and weekday profile, service ending, callers hanging up when their patience
-- runs out, agents' shifts starting and ending. Pending events sit in a binary heap ordered by time
-- (ties by the order they were planned). Waiting callers queue by class, priority customers first; a
-- free agent takes the next caller, the agent idle longest taking a new one; the line is busy when
-- ten are waiting. Times are float minutes from the opening; gives the service level (answered
-- within 20 seconds), waits, abandonment, agents' occupancy and the worst hour.

local AGENTS, HEAP_SLOTS, LINES = 32, 256, 10
local ARRIVAL_GAP = { 0.85, 0.45, 0.3, 0.22, 0.18, 0.18, 0.22, 0.3, 0.45, 0.85 }
local TALK_BASE = { [0] = 3.5, 7.0, 5.0, 8.0, 2.5 }
local ARRIVAL, TALK_END, HANG_UP, SHIFT_START, SHIFT_END = 1, 2, 3, 4, 5

local seed = 2718
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function uniform()
  return random(10000) / 10000
end

local function round2(x)
  return math.floor(x * 100 + 0.5) / 100
end

-- the event heap
local heap, nextSeq = {}, 0

local function before(a, b)
  if a.time ~= b.time then return a.time < b.time end
  return a.seq < b.seq
end

local function push(time, kind, ref)
  local event = { time = time, seq = nextSeq, kind = kind, ref = ref }
  nextSeq = nextSeq + 1
  local i = #heap + 1
  heap[i] = event
  while i > 1 and before(heap[i], heap[i // 2]) do
    heap[i], heap[i // 2] = heap[i // 2], heap[i]
    i = i // 2
  end
end

local function pop()
  local top, n = heap[1], #heap
  heap[1] = heap[n]
  heap[n] = nil
  n = n - 1
  local i = 1
  while 2 * i <= n do
    local child = 2 * i
    if child < n and before(heap[child + 1], heap[child]) then child = child + 1 end
    if not before(heap[child], heap[i]) then break end
    heap[i], heap[child] = heap[child], heap[i]
    i = child
  end
  return top
end

local function talkTime(topic, priority)
  local base = TALK_BASE[topic]
  if priority then base = base * 1.2 end
  return base * (0.5 + uniform()) + 0.2
end

local stats = { days = 0, calls = 0, served = 0, abandoned = 0, blocked = 0, answeredQuickly = 0, priorityCalls = 0,
  maxWaiting = 0, events = 0 }
local totalWait, longestWait, totalTalk = 0.0, 0.0, 0.0
local callsByHour, abandonedByHour = {}, {}
for h = 1, 10 do callsByHour[h], abandonedByHour[h] = 0, 0 end

local agents = {}
for a = 1, AGENTS do
  agents[a] = { busyMinutes = 0.0, shiftMinutes = 0.0, idleSince = 0.0, busySince = 0.0 }
end

local lastEvent
for day = 0, 19 do
  stats.days = stats.days + 1
  local load = 1.0
  if day % 5 == 0 then load = 1.15 elseif day % 5 == 4 then load = 0.9 end
  heap, nextSeq = {}, 0
  local queues = { { head = 1 }, { head = 1 } }
  local waiting, callsToday = 0, 0
  for a, agent in ipairs(agents) do
    agent.onDuty, agent.busy = false, false
    local start = ((a - 1) % 5) * 60.0
    push(start, SHIFT_START, agent)
    push(start + 360.0, SHIFT_END, agent)
  end
  push(ARRIVAL_GAP[1] / load * uniform(), ARRIVAL, nil)

  -- the next caller still waiting, priority first
  local function nextWaiting()
    for _, queue in ipairs(queues) do
      while queue.head <= #queue do
        local call = queue[queue.head]
        queue.head = queue.head + 1
        if call.state == "waiting" then
          waiting = waiting - 1
          return call
        end
      end
    end
  end

  local function answer(agent, call, now)
    call.state = "served"
    agent.busy, agent.busySince = true, now
    local wait = now - call.arrive
    totalWait = totalWait + wait
    longestWait = math.max(longestWait, wait)
    if wait <= 20.0 / 60.0 then stats.answeredQuickly = stats.answeredQuickly + 1 end
    totalTalk = totalTalk + call.talk
    push(now + call.talk, TALK_END, agent)
  end

  local function freeAgent()
    local best
    for _, agent in ipairs(agents) do
      if agent.onDuty and not agent.busy and (not best or agent.idleSince < best.idleSince) then best = agent end
    end
    return best
  end

  while #heap > 0 do
    local event = pop()
    stats.events = stats.events + 1
    lastEvent = event
    local now, kind = event.time, event.kind
    local agent
    if kind == ARRIVAL then
      -- a call comes in; the next one is planned while the lines are open
      stats.calls = stats.calls + 1
      local hour = math.floor(now / 60) + 1
      callsByHour[hour] = callsByHour[hour] + 1
      local call = { id = callsToday, arrive = now, priority = random(10) == 0, hour = hour }
      callsToday = callsToday + 1
      if call.priority then stats.priorityCalls = stats.priorityCalls + 1 end
      call.talk = talkTime(random(5), call.priority)
      local u1 = uniform()
      local u2 = uniform()
      local u3 = uniform()
      local nextCall = now + ARRIVAL_GAP[hour] / load * (u1 + u2 + u3) * 2.0 / 3.0
      if nextCall < 600.0 then push(nextCall, ARRIVAL, nil) end
      if waiting >= LINES then
        stats.blocked = stats.blocked + 1
        call.state = "blocked"
      else
        -- the free agent idle longest takes it, else it waits
        local free = freeAgent()
        if free then
          answer(free, call, now)
        else
          call.state = "waiting"
          local queue = queues[call.priority and 1 or 2]
          queue[#queue + 1] = call
          waiting = waiting + 1
          stats.maxWaiting = math.max(stats.maxWaiting, waiting)
          local patience
          if call.priority then
            patience = now + 2.0 + 6.0 * uniform()
          else
            local p1 = uniform()
            patience = now + 0.5 + 4.0 * p1 * uniform()
          end
          push(patience, HANG_UP, call)
        end
      end
    elseif kind == TALK_END then
      agent = event.ref
      agent.busy = false
      stats.served = stats.served + 1
      agent.busyMinutes = agent.busyMinutes + now - agent.busySince
      agent.idleSince = now
      if not agent.onDuty then agent = nil end
    elseif kind == HANG_UP then
      local call = event.ref
      if call.state == "waiting" then
        call.state = "abandoned"
        stats.abandoned = stats.abandoned + 1
        waiting = waiting - 1
        abandonedByHour[call.hour] = abandonedByHour[call.hour] + 1
      end
    elseif kind == SHIFT_START then
      agent = event.ref
      agent.onDuty, agent.idleSince = true, now
      agent.shiftMinutes = agent.shiftMinutes + 360.0
      if agent.busy then agent = nil end
    else
      event.ref.onDuty = false
    end

    -- an agent who became free takes the next caller still waiting
    if agent then
      local call = nextWaiting()
      if call then answer(agent, call, now) end
    end
  end
end

local occupancy = {}
for a, agent in ipairs(agents) do
  occupancy[a] = math.floor(agent.busyMinutes * 1000.0 / agent.shiftMinutes + 0.5)
end
local worst = 1
for h = 2, 10 do
  if abandonedByHour[h] * callsByHour[worst] > abandonedByHour[worst] * callsByHour[h] then worst = h end
end
local worstHour = string.format("%d:00-%d:00, %d of %d calls lost", 7 + worst, 8 + worst, abandonedByHour[worst],
  callsByHour[worst])

local function zeros(n)
  local t = {}
  for i = 1, n do t[i] = 0 end
  return "[" .. table.concat(t, ", ") .. "]"
end

for _, name in ipairs({ "days", "calls", "served", "abandoned", "blocked", "answeredQuickly", "priorityCalls",
  "maxWaiting", "events" }) do
  print(name .. " = " .. stats[name])
end
print(string.format("totalWait = %.15g", round2(totalWait)))
print(string.format("longestWait = %.15g", round2(longestWait)))
print(string.format("totalTalk = %.15g", round2(totalTalk)))
print("callsByHour = [" .. table.concat(callsByHour, ", ") .. "]")
print("abandonedByHour = [" .. table.concat(abandonedByHour, ", ") .. "]")
print("occupancy = [" .. table.concat(occupancy, ", ") .. "]")
print('worstHour = "' .. worstHour .. '"')
print("seed = " .. seed)
print("heapSize = " .. #heap)
print("nextSeq = " .. nextSeq)
for _, name in ipairs({ "heapTime", "heapSeq", "heapKind", "heapRef" }) do
  print(name .. " = " .. zeros(HEAP_SLOTS))
end
print(string.format("popTime = %.15g", lastEvent.time))
print("popKind = " .. lastEvent.kind)
local popRef = 0
if lastEvent.kind == HANG_UP then
  popRef = lastEvent.ref.id
elseif lastEvent.ref then
  for a, agent in ipairs(agents) do
    if agent == lastEvent.ref then popRef = a - 1 end
  end
end
print("popRef = " .. popRef)
