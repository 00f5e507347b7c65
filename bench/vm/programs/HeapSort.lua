local checksum, ordered = 0, 0
local a = {}
local n = 20000
local seed = 1
for round = 1, 4 do
  for i = 1, n do
    seed = (seed * 75 + 74) % 65537
    a[i] = seed
  end
  -- a heap over a[1..n]: the children of r are 2r and 2r + 1
  local start, last = n // 2, n
  while last > 1 do
    local root
    if start >= 1 then
      root = start
      start = start - 1
    else
      a[1], a[last] = a[last], a[1]
      last = last - 1
      root = 1
    end
    local child = root * 2
    while child <= last do
      if child < last and a[child] < a[child + 1] then child = child + 1 end
      if a[root] < a[child] then
        a[root], a[child] = a[child], a[root]
        root = child
        child = root * 2
      else
        break
      end
    end
  end
  for i = 2, n do
    if a[i - 1] <= a[i] then ordered = ordered + 1 end
  end
  checksum = (checksum + a[1] + a[n // 2 + 1] * 3 + a[n] * 7) % 1000000
end
print("checksum = " .. checksum)
print("ordered = " .. ordered)
