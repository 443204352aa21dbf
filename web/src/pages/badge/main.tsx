import { mount_page } from "../../shell/page";
import "../../timers";
import "./badge.css";
import { BadgeView } from "./BadgeView";

mount_page(<BadgeView />);
