-- Purchase-invoice workflow over a year: invoices arrive, are matched to orders and receipts or go into
-- dispute, are approved (twice above 15,000), held and released, picked by payment runs when due (or
-- early to take a 2% discount), paid or returned by the bank, cancelled or settled by credit notes and
-- archived. 600,000 events of the clerks, approvers and the bank drive a state machine per invoice
-- (a table of handlers by state and event); events that make no sense in a state are refused and
-- counted. Gives the counts per state and event, cycle times from arrival to payment, late payments,
-- discounts taken and the invoices still open at the end.

local seed = 65537
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local STATES = { "FREE", "RECEIVED", "MATCHED", "DISPUTED", "APPROVED", "SCHEDULED", "PAID", "CANCELLED",
  "ON_HOLD" }
local EVENTS = { "ARRIVE", "MATCH", "MISMATCH", "RESOLVE", "CREDIT", "APPROVE", "REJECT", "HOLD", "RELEASE",
  "SCHEDULE", "PAID", "RETURNED", "CANCEL", "ARCHIVE" }

-- what the clerks, approvers and the bank usually do next, by state: {up to percent, event}
local USUAL = {
  FREE = { { 100, "ARRIVE" } },
  RECEIVED = { { 78, "MATCH" }, { 90, "MISMATCH" }, { 96, "HOLD" }, { 100, "CANCEL" } },
  MATCHED = { { 80, "APPROVE" }, { 88, "REJECT" }, { 96, "HOLD" }, { 100, "CANCEL" } },
  DISPUTED = { { 75, "RESOLVE" }, { 92, "CREDIT" }, { 100, "HOLD" } },
  APPROVED = { { 85, "SCHEDULE" }, { 93, "HOLD" }, { 100, "REJECT" } },
  SCHEDULED = { { 94, "PAID" }, { 100, "RETURNED" } },
  ON_HOLD = { { 70, "RELEASE" }, { 100, "CANCEL" } },
  PAID = { { 100, "ARCHIVE" } },
  CANCELLED = { { 100, "ARCHIVE" } },
}

local arrived, paid, cancelled, creditNotes, secondApprovals, notYetDue, returns = 0, 0, 0, 0, 0, 0, 0
local latePayments, paidUnits, discountUnits, longestHold, checksum = 0, 0, 0, 0, 0
local refused, entered, openByState = {}, {}, {}
for _, e in ipairs(EVENTS) do refused[e] = 0 end
for _, s in ipairs(STATES) do entered[s], openByState[s] = 0, 0 end
local cycleBands = { 0, 0, 0, 0, 0 }

local function to(state)
  return function() return state end
end

local function endHold(inv, day)
  local held = day - inv.heldSince
  if held > longestHold then longestHold = held end
end

-- the state machine: a handler per state and event gives the next state
local MACHINE = {
  FREE = {
    ARRIVE = function(inv, day)
      arrived = arrived + 1
      inv.arrival, inv.due = day, day + 30
      inv.amount = 10 + random(20000)
      inv.discount = random(3) == 0
      inv.approvals = 0
      return "RECEIVED"
    end,
  },
  RECEIVED = { MATCH = to("MATCHED"), MISMATCH = to("DISPUTED"), HOLD = to("ON_HOLD"), CANCEL = to("CANCELLED") },
  MATCHED = {
    APPROVE = function(inv)
      inv.approvals = inv.approvals + 1
      if inv.approvals == 2 then secondApprovals = secondApprovals + 1 end
      if inv.amount <= 15000 or inv.approvals == 2 then return "APPROVED" end
      return "MATCHED"
    end,
    REJECT = to("DISPUTED"), HOLD = to("ON_HOLD"), CANCEL = to("CANCELLED"),
  },
  DISPUTED = {
    RESOLVE = function(inv)
      inv.approvals = 0
      return "MATCHED"
    end,
    CREDIT = function()
      creditNotes = creditNotes + 1
      return "CANCELLED"
    end,
    HOLD = to("ON_HOLD"),
  },
  APPROVED = {
    -- the payment run takes what is due within five days, or what still earns the discount
    SCHEDULE = function(inv, day)
      if day + 5 >= inv.due or (inv.discount and day <= inv.arrival + 10) then return "SCHEDULED" end
      notYetDue = notYetDue + 1
      return "APPROVED"
    end,
    HOLD = to("ON_HOLD"),
    REJECT = function(inv)
      inv.approvals = 0
      return "DISPUTED"
    end,
  },
  SCHEDULED = {
    PAID = function(inv, day)
      paid = paid + 1
      paidUnits = paidUnits + inv.amount
      local cycle = day - inv.arrival
      local band
      if cycle <= 5 then band = 1
      elseif cycle <= 10 then band = 2
      elseif cycle <= 20 then band = 3
      elseif cycle <= 40 then band = 4
      else band = 5 end
      cycleBands[band] = cycleBands[band] + 1
      if day > inv.due then latePayments = latePayments + 1 end
      if inv.discount and day <= inv.arrival + 10 then discountUnits = discountUnits + inv.amount * 2 // 100 end
      checksum = (checksum * 17 + cycle * 1000 + inv.amount % 997) % 1000003
      return "PAID"
    end,
    RETURNED = function()
      returns = returns + 1
      return "APPROVED"
    end,
  },
  ON_HOLD = {
    RELEASE = function(inv, day)
      endHold(inv, day)
      return inv.before
    end,
    CANCEL = function(inv, day)
      endHold(inv, day)
      return "CANCELLED"
    end,
  },
  PAID = { ARCHIVE = to("FREE") },
  CANCELLED = { ARCHIVE = to("FREE") },
}

local invoices = {}
for slot = 1, 2048 do invoices[slot] = { state = "FREE" } end

local events = 0
for k = 0, 599999 do
  events = events + 1
  local day = k // 1500
  local inv = invoices[random(2048) + 1]
  local state = inv.state

  -- what happens next to this invoice; now and then somebody presses the wrong button
  local r = random(100)
  local event
  if random(25) == 0 then
    event = EVENTS[random(14) + 1]
  else
    for _, choice in ipairs(USUAL[state]) do
      if r < choice[1] then event = choice[2]; break end
    end
  end

  local handler = MACHINE[state][event]
  if not handler then
    refused[event] = refused[event] + 1
  else
    local nextState = handler(inv, day)
    if nextState == "ON_HOLD" then inv.before, inv.heldSince = state, day end
    if nextState == "CANCELLED" then cancelled = cancelled + 1 end
    if nextState ~= state then entered[nextState] = entered[nextState] + 1 end
    inv.state = nextState
  end
end

for _, inv in ipairs(invoices) do openByState[inv.state] = openByState[inv.state] + 1 end

local function list(counts, names)
  local out = {}
  for i, name in ipairs(names) do out[i] = counts[name] end
  return "[" .. table.concat(out, ", ") .. "]"
end

print("events = " .. events)
print("arrived = " .. arrived)
print("paid = " .. paid)
print("cancelled = " .. cancelled)
print("creditNotes = " .. creditNotes)
print("secondApprovals = " .. secondApprovals)
print("notYetDue = " .. notYetDue)
print("returns = " .. returns)
print("refused = " .. list(refused, EVENTS))
print("entered = " .. list(entered, STATES))
print("cycleBands = [" .. table.concat(cycleBands, ", ") .. "]")
print("latePayments = " .. latePayments)
print("paidUnits = " .. paidUnits)
print("discountUnits = " .. discountUnits)
print("longestHold = " .. longestHold)
print("openByState = " .. list(openByState, STATES))
print("checksum = " .. checksum)
print("seed = " .. seed)
