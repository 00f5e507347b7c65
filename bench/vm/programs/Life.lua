-- A 64 x 64 board with a dead border, as a table of rows.
local w, h = 66, 66
local function board()
  local b = {}
  for r = 1, h do
    local row = {}
    for c = 1, w do row[c] = false end
    b[r] = row
  end
  return b
end
local cell, nxt = board(), board()
for r = 2, h - 1 do
  for c = 2, w - 1 do
    local r0, c0 = r - 1, c - 1
    cell[r][c] = (r0 * r0 + c0 * 3) % 7 < 2 or (r0 * c0) % 11 == 3
  end
end
local births, deaths, generations = 0, 0, 0
for gen = 1, 400 do
  for r = 2, h - 1 do
    local up, row, down, out = cell[r - 1], cell[r], cell[r + 1], nxt[r]
    for c = 2, w - 1 do
      local n = 0
      if up[c - 1] then n = n + 1 end
      if up[c] then n = n + 1 end
      if up[c + 1] then n = n + 1 end
      if row[c - 1] then n = n + 1 end
      if row[c + 1] then n = n + 1 end
      if down[c - 1] then n = n + 1 end
      if down[c] then n = n + 1 end
      if down[c + 1] then n = n + 1 end
      if row[c] then
        if n == 2 or n == 3 then
          out[c] = true
        else
          out[c] = false
          deaths = deaths + 1
        end
      elseif n == 3 then
        out[c] = true
        births = births + 1
      else
        out[c] = false
      end
    end
  end
  cell, nxt = nxt, cell
  generations = generations + 1
end
local alive = 0
for r = 1, h do
  local row = cell[r]
  for c = 1, w do
    if row[c] then alive = alive + 1 end
  end
end
print("alive = " .. alive)
print("births = " .. births)
print("deaths = " .. deaths)
print("generations = " .. generations)
