-- Nodes 1..n; 0 stands for no node.
local n = 200
local firstChild, nextSibling, value = {}, {}, {}
local calls = 0

local function subtreeSum(node)
  calls = calls + 1
  local sum = value[node]
  local child = firstChild[node]
  while child ~= 0 do
    sum = sum + subtreeSum(child)
    child = nextSibling[child]
  end
  return sum
end

local function depth(node)
  local best = 0
  local child = firstChild[node]
  while child ~= 0 do
    local d = depth(child) + 1
    if d > best then best = d end
    child = nextSibling[child]
  end
  return best
end

for i = 1, n do
  firstChild[i] = 0
  nextSibling[i] = 0
  value[i] = (i - 1) * 37 % 101
end
-- node i hangs under one of the nodes before it, as its first child
local seed = 11
for i = 2, n do
  seed = (seed * 75 + 74) % 65537
  local p = seed % (i - 1) + 1
  nextSibling[i] = firstChild[p]
  firstChild[p] = i
end
local total, heaviest, heaviestNode = 0, 0, 0
for round = 0, 1199 do
  for i = 1, n do value[i] = (value[i] * 3 + round + i - 1) % 1000 end
  for i = 2, n do
    local s = subtreeSum(i)
    if s > heaviest then
      heaviest = s
      heaviestNode = i - 1
    end
  end
  total = (total + subtreeSum(1)) % 1000003
end
local function ids(list)
  local out = {}
  for i, id in ipairs(list) do out[i] = id - 1 end
  return "[" .. table.concat(out, ", ") .. "]"
end
print("firstChild = " .. ids(firstChild))
print("nextSibling = " .. ids(nextSibling))
print("value = [" .. table.concat(value, ", ") .. "]")
print("total = " .. total)
print("heaviest = " .. heaviest)
print("heaviestNode = " .. heaviestNode)
print("deepest = " .. depth(1))
print("calls = " .. calls)
