-- Supermarket loyalty scheme over three years: every receipt of a card holder earns points by tier
-- (bronze 1, silver 2, gold 3 per full unit spent) plus promotion and birthday bonuses; returned goods
-- take points back, members redeem vouchers of 500 points, last year's unspent points lapse at each
-- year end, tiers are reviewed every quarter on the quarter's spend, and more than eight receipts of
-- one card on one day are flagged. Small functions do each step on a member and keep the scheme's
-- counters as upvalues.

local seed = 4242
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local MULTIPLIER = { [0] = 1, 2, 3 }
local TIER_NAME = { [0] = "Bronze", "Silver", "Gold" }

local receipts, anonymous, earnings, pointsGranted, bonusPoints, birthdayBonuses = 0, 0, 0, 0, 0, 0
local vouchers, pointsRedeemed, clawbacks, pointsClawedBack, pointsExpired, lapsedMembers = 0, 0, 0, 0, 0, 0
local upgrades, downgrades, flaggedDays, ignoredReceipts = 0, 0, 0, 0
local byChannel = { 0, 0, 0 }

local function countReceipt(channel)
  receipts = receipts + 1
  byChannel[channel] = byChannel[channel] + 1
end

local function earn(member, cents, promo)
  local points = cents // 100 * MULTIPLIER[member.tier]
  if promo then
    points = points + 50
    bonusPoints = bonusPoints + 50
  end
  member.fresh = member.fresh + points
  pointsGranted = pointsGranted + points
  earnings = earnings + 1
  return points
end

local function birthdayBonus(member)
  member.fresh = member.fresh + 200
  pointsGranted = pointsGranted + 200
  bonusPoints = bonusPoints + 200
  birthdayBonuses = birthdayBonuses + 1
end

-- Vouchers of 500 points, at most four at a time; last year's points go first.
local function redeem(member)
  local blocks = math.min((member.old + member.fresh) // 500, 4)
  if blocks <= 0 then return 0 end
  local points = blocks * 500
  if member.old >= points then
    member.old = member.old - points
  else
    member.fresh = member.fresh - (points - member.old)
    member.old = 0
  end
  vouchers = vouchers + blocks
  pointsRedeemed = pointsRedeemed + points
  return blocks
end

-- Points of returned goods come back off this year's points first; the balance may go below zero.
local function clawback(member, points)
  if member.fresh >= points then
    member.fresh = member.fresh - points
  elseif member.fresh + member.old >= points then
    member.old = member.old - (points - member.fresh)
    member.fresh = 0
  else
    member.fresh = member.fresh - points
  end
  clawbacks = clawbacks + 1
  pointsClawedBack = pointsClawedBack + points
end

local function lapse(member)
  if member.old > 0 then
    pointsExpired = pointsExpired + member.old
    lapsedMembers = lapsedMembers + 1
    member.old = 0
  end
  member.old = member.old + member.fresh
  member.fresh = 0
end

-- Up as far as the spend reaches, down one step at a time.
local function reviewTier(member)
  local earned
  if member.spend >= 150000 then earned = 2
  elseif member.spend >= 60000 then earned = 1
  else earned = 0 end
  if earned > member.tier then
    upgrades = upgrades + 1
    member.tier = earned
  elseif earned < member.tier then
    downgrades = downgrades + 1
    member.tier = member.tier - 1
  end
  member.spend = 0
end

local function tooMany(member, day)
  if member.lastDay ~= day then
    member.lastDay, member.count = day, 0
  end
  member.count = member.count + 1
  if member.count == 9 then flaggedDays = flaggedDays + 1 end
  if member.count > 8 then ignoredReceipts = ignoredReceipts + 1 end
  return member.count > 8
end

local function grouped(n)
  local s = tostring(n)
  local k
  repeat s, k = s:gsub("^(-?%d+)(%d%d%d)", "%1,%2") until k == 0
  return s
end

local members = {}
for m = 1, 3000 do
  members[m] = { old = 0, fresh = 0, tier = 0, spend = 0, birthday = random(365), bonusYear = 0,
                 lastDay = -1, count = 0 }
end

for day = 0, 1094 do
  local year, dayOfYear = day // 365, day % 365
  if dayOfYear == 0 and day > 0 then
    for _, member in ipairs(members) do lapse(member) end
  end
  if dayOfYear % 91 == 0 and day > 0 then
    for _, member in ipairs(members) do reviewTier(member) end
  end

  for _ = 1, 400 + random(200) do
    countReceipt(random(3) + 1)
    local cents = 200 + random(random(15000) + 1)
    if random(100) < 30 then
      anonymous = anonymous + 1
    else
      local member = members[random(random(random(3000) + 1) + 1) + 1]
      if not tooMany(member, day) then
        if random(40) == 0 then
          clawback(member, cents // 100 * MULTIPLIER[member.tier])
          member.spend = member.spend - cents
        else
          member.spend = member.spend + cents
          earn(member, cents, random(20) == 0)
          if dayOfYear >= member.birthday and member.bonusYear <= year then
            birthdayBonus(member)
            member.bonusYear = year + 1
          end
          if random(60) == 0 and member.old + member.fresh >= 2000 then redeem(member) end
        end
      end
    end
  end
end

local tierCount = { 0, 0, 0 }
local negativeBalances, outstanding, checksum = 0, 0, 0
local best = 1
for m, member in ipairs(members) do
  local balance = member.old + member.fresh
  tierCount[member.tier + 1] = tierCount[member.tier + 1] + 1
  if balance < 0 then negativeBalances = negativeBalances + 1 end
  outstanding = outstanding + balance
  if balance > members[best].old + members[best].fresh then best = m end
  checksum = (checksum * 31 + (balance + 100000) % 10007) % 1000003
end
local top = members[best]
local topMember = string.format("M%05d %s points %s", best - 1, grouped(top.old + top.fresh), TIER_NAME[top.tier])

print("receipts = " .. receipts)
print("anonymous = " .. anonymous)
print("byChannel = [" .. table.concat(byChannel, ", ") .. "]")
print("earnings = " .. earnings)
print("pointsGranted = " .. pointsGranted)
print("bonusPoints = " .. bonusPoints)
print("birthdayBonuses = " .. birthdayBonuses)
print("vouchers = " .. vouchers)
print("pointsRedeemed = " .. pointsRedeemed)
print("clawbacks = " .. clawbacks)
print("pointsClawedBack = " .. pointsClawedBack)
print("pointsExpired = " .. pointsExpired)
print("lapsedMembers = " .. lapsedMembers)
print("upgrades = " .. upgrades)
print("downgrades = " .. downgrades)
print("flaggedDays = " .. flaggedDays)
print("ignoredReceipts = " .. ignoredReceipts)
print("tierCount = [" .. table.concat(tierCount, ", ") .. "]")
print("negativeBalances = " .. negativeBalances)
print("outstanding = " .. outstanding)
print('topMember = "' .. topMember .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
